#pragma once

#include "Control/MIDIValues.h"
#include "UI/Helpers/Binding.h"

#include <QWidget>

namespace quorvel {

class MIDIEventChannelView;
class StepperTextField;

// The payload of a program change: channel and "Program" (0 to 127, shown as stored). Every
// edit is written through the binding at once; call refresh() after the bound value changed
// elsewhere.
class MIDIEventPCView : public QWidget {
  Q_OBJECT

 public:
  explicit MIDIEventPCView(Binding<MIDIProgramChange> payload, QWidget* parent = nullptr);

  void refresh();

  MIDIEventChannelView* channelView() const { return channel_; }
  StepperTextField* programField() const { return program_; }

 private:
  Binding<MIDIProgramChange> payload_;
  MIDIEventChannelView* channel_;
  StepperTextField* program_;
};

}  // namespace quorvel
