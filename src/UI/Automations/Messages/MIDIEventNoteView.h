#pragma once

#include "Control/MIDIValues.h"
#include "UI/Helpers/Binding.h"

#include <QWidget>

namespace quorvel {

class MIDIEventChannelView;
class StepperTextField;

// The payload of a note-on or note-off event: channel, "Note" and "Velocity" (0 to 127, shown
// as stored). Every edit is written through the binding at once; call refresh() after the
// bound value changed elsewhere.
class MIDIEventNoteView : public QWidget {
  Q_OBJECT

 public:
  explicit MIDIEventNoteView(Binding<MIDINotePayload> payload, QWidget* parent = nullptr);

  void refresh();

  MIDIEventChannelView* channelView() const { return channel_; }
  StepperTextField* noteField() const { return note_; }
  StepperTextField* velocityField() const { return velocity_; }

 private:
  Binding<MIDINotePayload> payload_;
  MIDIEventChannelView* channel_;
  StepperTextField* note_;
  StepperTextField* velocity_;
};

}  // namespace quorvel
