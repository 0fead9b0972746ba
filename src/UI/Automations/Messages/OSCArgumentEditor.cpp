/*
 * Edits one typed argument through a binding and shows the one control that fits the stored type.
 * The binding holds the value: the handlers write to it and then call refresh, which chooses the
 * visible control and fills it from what is stored. Text and the check box are written at each
 * change, numbers when editing ends. A write may run code that deletes this editor, so a QPointer
 * is checked after it before any member is touched.
 */
#include "UI/Automations/Messages/OSCArgumentEditor.h"

#include "Control/FloatText.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Automations/Messages/MessageEditorStyle.h"
#include "UI/Automations/Messages/OSCArgumentType.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QSignalBlocker>

#include <cmath>
#include <limits>

namespace quorvel {
namespace {

// May contain group separators, such as "1,234,567" in US English; readInt parses with the same
// locale and takes them back.
QString intText(std::int32_t value) { return QLocale().toString(value); }

// Swaps the dot for the locale's decimal sign, so "0.5" shows as "0,5" in German.
QString floatValueText(float value) {
  QString text = floatText(value);
  const QString point = QLocale().decimalPoint();
  if (point != QStringLiteral(".")) text.replace(QLatin1Char('.'), point);
  return text;
}

// The user's locale first, then the C form ("0.5" in a locale that writes "0,5").
std::optional<std::int32_t> readInt(const QString& text) {
  bool ok = false;
  // Parsed as 64 bits so that a number such as 3000000000 is seen whole and refused by the range
  // test, not wrapped.
  const qlonglong value = QLocale().toLongLong(text.trimmed(), &ok);
  if (!ok) {
    const qlonglong c = QLocale::c().toLongLong(text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return c >= std::numeric_limits<std::int32_t>::min() && c <= std::numeric_limits<std::int32_t>::max()
               ? std::optional<std::int32_t>(static_cast<std::int32_t>(c))
               : std::nullopt;
  }
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<float> readFloat(const QString& text) {
  bool ok = false;
  double value = QLocale().toDouble(text.trimmed(), &ok);
  if (!ok) value = QLocale::c().toDouble(text.trimmed(), &ok);
  // The limit is tested before the cast, because converting a double outside the float range is
  // undefined. 1e39 is refused, as are infinity and NaN.
  if (!ok || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(value);
}

QLineEdit* valueField(int width, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setPlaceholderText(QObject::tr("Value"));
  field->setAccessibleName(QObject::tr("Value"));
  field->setFixedWidth(width);
  return field;
}

}  // namespace

OSCArgumentEditor::OSCArgumentEditor(Binding<OSCArgument> argument, QWidget* parent)
    : QWidget(parent),
      argument_(std::move(argument)),
      type_(new QComboBox(this)),
      int_(valueField(80, this)),
      float_(valueField(80, this)),
      string_(valueField(120, this)),
      bool_(new QCheckBox(this)) {
  // Adds the entries in array order. typeChosen uses the picker's index in this array and refresh
  // uses the enum's number as the index, so array and enum must keep the same order.
  for (OSCArgumentType type : kAllOSCArgumentTypes) type_->addItem(label(type));
  type_->setAccessibleName(tr("Type"));
  FormStyle::addHiddenLabel(this, tr("Type"), type_);
  type_->setFixedWidth(80);
  int_->setAlignment(Qt::AlignRight);
  float_->setAlignment(Qt::AlignRight);
  bool_->setAccessibleName(tr("Value"));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(type_);
  layout->addWidget(int_);
  layout->addWidget(float_);
  layout->addWidget(string_);
  layout->addWidget(bool_);
  layout->addStretch(1);

  // activated comes only from the user's choice, so refresh can set the index without starting a
  // type change. It also comes when the shown entry is chosen again, which typeChosen handles.
  connect(type_, &QComboBox::activated, this, &OSCArgumentEditor::typeChosen);
  // Numbers are taken when editing ends, so the field is not reformatted under the cursor.
  connect(int_, &QLineEdit::editingFinished, this, [this] { commitNumber(int_); });
  connect(float_, &QLineEdit::editingFinished, this, [this] { commitNumber(float_); });
  // textEdited is not sent for setText, so filling the field in code does not write back.
  connect(string_, &QLineEdit::textEdited, this, [this](const QString& text) {
    QPointer<OSCArgumentEditor> guard(this);
    argument_.set(OSCArgument::string(text));
    if (guard) refresh();
  });
  connect(bool_, &QCheckBox::toggled, this, [this](bool checked) {
    QPointer<OSCArgumentEditor> guard(this);
    argument_.set(OSCArgument::boolean(checked));
    if (guard) refresh();
  });
  refresh();
}

// argumentType reports blobs and nulls as Impulse, so choosing Impulse for one of them counts as
// the same type and leaves it stored.
void OSCArgumentEditor::typeChosen(int index) {
  if (index < 0 || index >= static_cast<int>(kAllOSCArgumentTypes.size())) return;
  // The type shown again keeps the value, as action kinds and MIDI event types do.
  if (kAllOSCArgumentTypes[index] == argumentType(argument_.get())) return;
  // Another type drops the previous value, also between the two number types.
  QPointer<OSCArgumentEditor> guard(this);
  argument_.set(defaultArgument(kAllOSCArgumentTypes[index]));
  if (guard) refresh();
}

// The stored type is checked against the field first: editing can end because the field was hidden
// by a type change, and its old text must not overwrite the new value. The comparison with the
// current value spares a write when the user only passes through the field.
void OSCArgumentEditor::commitNumber(QLineEdit* field) {
  const OSCArgument current = argument_.get();
  std::optional<OSCArgument> next;
  if (field == int_ && current.asInt32()) {
    if (auto value = readInt(field->text())) next = OSCArgument::int32(*value);
  } else if (field == float_ && current.asFloat32()) {
    if (auto value = readFloat(field->text())) next = OSCArgument::float32(*value);
  }
  QPointer<OSCArgumentEditor> guard(this);
  // Text that is no number of the type gives the stored value back.
  if (next && *next != current) argument_.set(*next);
  if (guard) {
    // Return ends editing while the field keeps the focus, and refresh leaves a focused field
    // alone unless it is empty. Clearing it lets "007" come back as "7".
    const QSignalBlocker blocker(field);
    field->clear();  // shown afresh by refresh, formatted
    refresh();
  }
}

void OSCArgumentEditor::refresh() {
  const OSCArgument argument = argument_.get();
  const OSCArgumentType type = argumentType(argument);
  {
    const QSignalBlocker blocker(type_);
    // The index is the enum's number, which holds as long as the entries follow the enum's order.
    type_->setCurrentIndex(static_cast<int>(type));
  }
  int_->setVisible(argument.asInt32() != nullptr);
  float_->setVisible(argument.asFloat32() != nullptr);
  string_->setVisible(argument.asString() != nullptr);
  bool_->setVisible(argument.asBool() != nullptr);
  if (const auto* value = argument.asInt32()) {
    // A refresh from elsewhere must not replace a half-typed number, so a focused field with text
    // is skipped.
    if (!int_->hasFocus() || int_->text().isEmpty()) MessageEditorStyle::setText(int_, intText(*value));
  }
  if (const auto* value = argument.asFloat32()) {
    if (!float_->hasFocus() || float_->text().isEmpty()) MessageEditorStyle::setText(float_, floatValueText(*value));
  }
  if (const auto* value = argument.asString()) MessageEditorStyle::setText(string_, *value);
  if (const auto* value = argument.asBool()) {
    // toggled is also sent for setChecked; unblocked, a refresh would write to the binding again.
    const QSignalBlocker blocker(bool_);
    bool_->setChecked(*value);
  }
}

}  // namespace quorvel

#include "moc_OSCArgumentEditor.cpp"
