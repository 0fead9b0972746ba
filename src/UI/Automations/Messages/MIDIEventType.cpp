/*
 * Translates between the entries of the event picker and MIDIEvent: the text shown for a type, the
 * type of a given event, and a new event for a chosen type.
 */
#include "UI/Automations/Messages/MIDIEventType.h"

namespace quorvel {

QString label(MIDIEventType type) {
  switch (type) {
    case MIDIEventType::noteOn: return QStringLiteral("Note On");
    case MIDIEventType::noteOff: return QStringLiteral("Note Off");
    case MIDIEventType::controlChange: return QStringLiteral("Control Change");
    case MIDIEventType::programChange: return QStringLiteral("Program Change");
  }
  return {};
}

MIDIEventType eventType(const MIDIEvent& event) {
  // Relies on the order of the variant's alternatives: moving one changes the type reported here.
  // Index 3 and any other value fall to programChange.
  switch (event.value.index()) {
    case 0: return MIDIEventType::noteOn;
    case 1: return MIDIEventType::noteOff;
    case 2: return MIDIEventType::controlChange;
    default: return MIDIEventType::programChange;
  }
}

MIDIEvent defaultEvent(MIDIEventType type) {
  switch (type) {
    case MIDIEventType::noteOn: return MIDIEvent::noteOn(0, 0, 0);
    case MIDIEventType::noteOff: return MIDIEvent::noteOff(0, 0, 0);
    case MIDIEventType::controlChange: return MIDIEvent::controlChange(0, 0, MIDIControlChange::Set{0});
    case MIDIEventType::programChange: return MIDIEvent::programChange(0, 0);
  }
  return MIDIEvent::noteOn(0, 0, 0);
}

}  // namespace quorvel
