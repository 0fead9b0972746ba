/*
 * Edits a control change whose value is stored either as a single set value or as a ramp. Field
 * edits go through write(), which stores the new value and then calls refresh() to show what the
 * binding now holds. The stored form decides the mode and the visible fields, so refresh() is the
 * one place that brings the widgets in line. Signals are blocked while it does so, or showing a
 * value would count as an edit.
 */
#include "UI/Automations/Messages/MIDIEventCCView.h"

#include "UI/Automations/Messages/MIDIEventChannelView.h"
#include "UI/Automations/Messages/MIDIPayloadFields.h"
#include "UI/Automations/Messages/MessageEditorStyle.h"
#include "UI/Helpers/SecondsSpinBox.h"
#include "UI/Helpers/StepperTextField.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quorvel {
namespace {

using ControlValueType = MIDIEventCCView::ControlValueType;

ControlValueType formOf(const MIDIControlChange::Value& value) {
  return std::holds_alternative<MIDIControlChange::Ramp>(value) ? ControlValueType::ramp : ControlValueType::set;
}

// Leaves the field untouched if it already shows the value, so the refresh after an edit does not
// reset the field being edited.
void showValue(StepperTextField* field, double value) {
  const QSignalBlocker blocker(field);
  if (field->value() != value) field->setValue(value);
}

}  // namespace

MIDIEventCCView::MIDIEventCCView(Binding<MIDIControlChange> controlChange, QWidget* parent)
    : QWidget(parent), controlChange_(std::move(controlChange)) {
  const MIDIControlChange current = controlChange_.get();
  valueType_ = formOf(current.value);

  channel_ = new MIDIEventChannelView(
      MIDIPayloadFields::field(controlChange_, &MIDIControlChange::channel), this);
  control_ = new StepperTextField(QStringLiteral("Control"), static_cast<int>(current.control.value()), 0, 127, 1, 50,
                                  this);
  modeTitle_ = MessageEditorStyle::plainLabel(tr("Value Mode"));
  mode_ = new QComboBox;
  // The order matters: modeChosen() and refresh() both take index 1 as the ramp and index 0 as the
  // set form.
  mode_->addItems({tr("Instant"), tr("Linear")});
  // The value fields start at zero as placeholders; the refresh() at the end of the constructor
  // loads the stored numbers of the current form.
  value_ = new StepperTextField(QStringLiteral("Value"), 0, 0, 127, 1, 50, this);
  start_ = new StepperTextField(QStringLiteral("Start Value"), 0, 0, 127, 1, 50, this);
  end_ = new StepperTextField(QStringLiteral("End Value"), 0, 0, 127, 1, 50, this);
  duration_ = new StepperTextField(QStringLiteral("Duration"), new SecondsSpinBox, 0.0, 0.0, 10.0, 0.1, 50, this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(channel_);
  layout->addWidget(control_);
  layout->addWidget(MessageEditorStyle::pickerRow(modeTitle_, mode_, this));
  layout->addWidget(value_);
  layout->addWidget(start_);
  layout->addWidget(end_);
  layout->addWidget(duration_);

  MIDIPayloadFields::connectStepper(control_, this, controlChange_, &MIDIControlChange::control);
  // `activated` is emitted only for a choice by the user, so setting the index in code never
  // converts the value.
  connect(mode_, &QComboBox::activated, this, &MIDIEventCCView::modeChosen);
  connect(value_, &StepperTextField::valueChanged, this,
          [this](double value) { write(MIDIControlChange::Set{static_cast<std::int64_t>(value)}); });
  // A ramp field changes only itself; the other two keep what is stored.
  auto rampEdit = [this](auto change) {
    // Re-reads the stored ramp at each edit. With start 10, end 0 and duration 0.5 stored, moving
    // the end field to 90 writes 10, 90 and 0.5. If a set form is stored, the edit starts from a
    // default Ramp.
    return [this, change](double value) {
      const auto stored = controlChange_.get().value;
      auto ramp = std::holds_alternative<MIDIControlChange::Ramp>(stored) ? std::get<MIDIControlChange::Ramp>(stored)
                                                                          : MIDIControlChange::Ramp{};
      change(ramp, value);
      write(ramp);
    };
  };
  connect(start_, &StepperTextField::valueChanged, this,
          rampEdit([](MIDIControlChange::Ramp& r, double v) { r.startValue = static_cast<std::int64_t>(v); }));
  connect(end_, &StepperTextField::valueChanged, this,
          rampEdit([](MIDIControlChange::Ramp& r, double v) { r.endValue = static_cast<std::int64_t>(v); }));
  connect(duration_, &StepperTextField::valueChanged, this,
          rampEdit([](MIDIControlChange::Ramp& r, double v) { r.duration = v; }));
  refresh();
}

void MIDIEventCCView::modeChosen(int index) {
  if (index < 0) return;
  valueType_ = index == 1 ? ControlValueType::ramp : ControlValueType::set;
  const auto stored = controlChange_.get().value;
  // Picking the mode already in use writes nothing, so choosing "Linear" again keeps the ramp's
  // end value and duration.
  if (formOf(stored) == valueType_) {
    refresh();
    return;
  }
  // The start value carries over both ways. Set 64 becomes a ramp from 64 to 0 with duration 0.5,
  // and a ramp from 20 to 100 becomes set 20. Its end and duration are not remembered, so
  // switching back gives 20, 0 and 0.5. Each std::get is valid because the check above has ruled
  // out the other form.
  if (valueType_ == ControlValueType::ramp) {
    write(MIDIControlChange::Ramp{std::get<MIDIControlChange::Set>(stored).value, 0, 0.5});
  } else {
    write(MIDIControlChange::Set{std::get<MIDIControlChange::Ramp>(stored).startValue});
  }
}

void MIDIEventCCView::write(const MIDIControlChange::Value& value) {
  // Starts from the current control change so that its channel and control number are kept.
  auto cc = controlChange_.get();
  cc.value = value;
  // The write may lead to this view being destroyed, so the guard is checked before any member is
  // touched again.
  QPointer<MIDIEventCCView> guard(this);
  controlChange_.set(cc);
  if (guard) refresh();
}

void MIDIEventCCView::refresh() {
  const MIDIControlChange cc = controlChange_.get();
  // The mode follows the stored form, also when the value was changed elsewhere.
  valueType_ = formOf(cc.value);
  channel_->refresh();
  showValue(control_, cc.control.value());
  {
    const QSignalBlocker blocker(mode_);
    mode_->setCurrentIndex(valueType_ == ControlValueType::ramp ? 1 : 0);
  }
  // Only the fields of the stored form are loaded. The hidden ones may hold old numbers until
  // their form is stored again and the next refresh() fills them.
  if (const auto* set = std::get_if<MIDIControlChange::Set>(&cc.value)) {
    showValue(value_, set->value);
  } else {
    const auto& ramp = std::get<MIDIControlChange::Ramp>(cc.value);
    showValue(start_, ramp.startValue);
    showValue(end_, ramp.endValue);
    showValue(duration_, ramp.duration);
  }
  const bool isRamp = valueType_ == ControlValueType::ramp;
  value_->setVisible(!isRamp);
  start_->setVisible(isRamp);
  end_->setVisible(isRamp);
  duration_->setVisible(isRamp);
}

}  // namespace quorvel

#include "moc_MIDIEventCCView.cpp"
