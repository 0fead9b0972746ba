#pragma once

#include "Control/MIDIValues.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QLabel>
#include <QWidget>

namespace quorvel {

class MIDIEventChannelView;
class StepperTextField;

// The payload of a control change: channel, "Control", the "Value Mode" ("Instant" sets a
// value, "Linear" ramps from a start to an end value over a duration) and the value fields of
// the stored form. Switching the mode converts the stored value. Every edit is written through
// the binding at once; call refresh() after the bound value changed elsewhere.
class MIDIEventCCView : public QWidget {
  Q_OBJECT

 public:
  enum class ControlValueType { set, ramp };

  explicit MIDIEventCCView(Binding<MIDIControlChange> controlChange, QWidget* parent = nullptr);

  void refresh();

  ControlValueType valueType() const { return valueType_; }

  MIDIEventChannelView* channelView() const { return channel_; }
  StepperTextField* controlField() const { return control_; }
  QLabel* valueModeLabel() const { return modeTitle_; }
  QComboBox* valueModePicker() const { return mode_; }
  // Shown for the set form.
  StepperTextField* valueField() const { return value_; }
  // Shown for the ramp form.
  StepperTextField* startValueField() const { return start_; }
  StepperTextField* endValueField() const { return end_; }
  StepperTextField* durationField() const { return duration_; }

 private:
  void modeChosen(int index);
  void write(const MIDIControlChange::Value& value);

  Binding<MIDIControlChange> controlChange_;
  ControlValueType valueType_ = ControlValueType::set;
  MIDIEventChannelView* channel_;
  StepperTextField* control_;
  QLabel* modeTitle_;
  QComboBox* mode_;
  StepperTextField* value_;
  StepperTextField* start_;
  StepperTextField* end_;
  StepperTextField* duration_;
};

}  // namespace quorvel
