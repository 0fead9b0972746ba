/*
 * Wraps a Qt spin box and its title in one row. Each constructor configures its own kind of spin
 * box, stores it in `field_` and ends in `build`, which sets up what the kinds share and lays out
 * the row. The accessors then ask `field_` which kind it holds, so callers work in doubles either
 * way.
 */
#include "UI/Helpers/StepperTextField.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QSpinBox>

namespace quorvel {

StepperTextField::StepperTextField(const QString& title, int value, int minimum, int maximum, int step,
                                   int fieldWidth, QWidget* parent)
    : QWidget(parent) {
  auto* spin = new QSpinBox(this);
  // The range comes before the value: a new QSpinBox spans 0 to 99 and would cut a value of 200
  // down to 99.
  spin->setRange(minimum, maximum);
  spin->setSingleStep(step);
  spin->setValue(value);
  // Connected after the starting value is set, so construction reports no change.
  connect(spin, &QSpinBox::valueChanged, this, [this](int v) { emit valueChanged(v); });
  field_ = spin;
  build(title, fieldWidth);
}

StepperTextField::StepperTextField(const QString& title, double value, double minimum, double maximum,
                                   double step, int decimals, int fieldWidth, QWidget* parent)
    : QWidget(parent) {
  auto* spin = new QDoubleSpinBox(this);
  // Decimals come first because QDoubleSpinBox rounds its range and value to them.
  spin->setDecimals(decimals);
  spin->setRange(minimum, maximum);
  spin->setSingleStep(step);
  spin->setValue(value);
  connect(spin, &QDoubleSpinBox::valueChanged, this, [this](double v) { emit valueChanged(v); });
  field_ = spin;
  build(title, fieldWidth);
}

StepperTextField::StepperTextField(const QString& title, QDoubleSpinBox* field, double value, double minimum,
                                   double maximum, double step, int fieldWidth, QWidget* parent)
    : QWidget(parent) {
  // The row becomes the field's owner and deletes it with itself. The field's decimals stay as the
  // caller set them.
  field->setParent(this);
  field->setRange(minimum, maximum);
  field->setSingleStep(step);
  field->setValue(value);
  connect(field, &QDoubleSpinBox::valueChanged, this, [this](double v) { emit valueChanged(v); });
  field_ = field;
  build(title, fieldWidth);
}

void StepperTextField::build(const QString& title, int fieldWidth) {
  title_ = new QLabel(this);
  // A title containing markup is shown literally instead of being rendered as rich text.
  title_->setTextFormat(Qt::PlainText);
  title_->setText(title);
  title_->setBuddy(field_);
  field_->setAccessibleName(title);
  field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  field_->setFixedWidth(fieldWidth);
  field_->setAccelerated(true);
  // Typed digits count once the entry is committed (Return or leaving the field), so typing 200
  // never reports 2 and then 20; the stepper arrows and keys still report each step.
  field_->setKeyboardTracking(false);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(title_);
  layout->addStretch(1);
  layout->addWidget(field_, 0, Qt::AlignVCenter);
}

double StepperTextField::value() const {
  if (auto* spin = qobject_cast<QSpinBox*>(field_)) return spin->value();
  // The cast holds because the constructors store either a QSpinBox or a QDoubleSpinBox.
  return static_cast<QDoubleSpinBox*>(field_)->value();
}

// The spin box clamps the value to its range and emits `valueChanged` if it differs from the
// current one, so setting from code is reported like a user's edit.
void StepperTextField::setValue(double value) {
  if (auto* spin = qobject_cast<QSpinBox*>(field_)) {
    // A whole-number field rounds first: 2.6 becomes 3.
    spin->setValue(qRound(value));
  } else {
    static_cast<QDoubleSpinBox*>(field_)->setValue(value);
  }
}

double StepperTextField::minimum() const {
  if (auto* spin = qobject_cast<QSpinBox*>(field_)) return spin->minimum();
  return static_cast<QDoubleSpinBox*>(field_)->minimum();
}

double StepperTextField::maximum() const {
  if (auto* spin = qobject_cast<QSpinBox*>(field_)) return spin->maximum();
  return static_cast<QDoubleSpinBox*>(field_)->maximum();
}

}  // namespace quorvel

#include "moc_StepperTextField.cpp"
