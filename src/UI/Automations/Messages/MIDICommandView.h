#pragma once

#include "Control/MIDIValues.h"
#include "UI/Automations/Messages/MIDIEndpointList.h"
#include "UI/Helpers/Binding.h"

#include <QPointer>
#include <QWidget>

namespace quorvel {

class MIDIDeviceView;
class MIDIEventView;

// Edits a MIDI command: the device, then (once a device is chosen) the event type and its
// payload. Every edit is written through the binding at once; call refresh() after the bound
// value changed elsewhere. Lays its rows out as a form of its own.
class MIDICommandView : public QWidget {
  Q_OBJECT

 public:
  // `isInput` true: the device picker offers the MIDI destinations this application sends to
  // (send actions); false: the sources it receives from (triggers). `endpoints` may be null.
  MIDICommandView(Binding<MIDICommand> command, bool isInput, MIDIEndpointList* endpoints,
                  QWidget* parent = nullptr);

  void refresh();

  MIDIDeviceView* deviceView() const { return device_; }
  // Null while no device is chosen.
  MIDIEventView* eventView() const { return event_; }

 private:
  Binding<MIDICommand> command_;
  MIDIDeviceView* device_;
  MIDIEventView* event_ = nullptr;
};

}  // namespace quorvel
