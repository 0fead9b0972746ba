#include "UI/Automations/Messages/MIDIEventType.h"

namespace quorvel {
QString label(MIDIEventType) { return {}; }
MIDIEventType eventType(const MIDIEvent& event) { return static_cast<MIDIEventType>(event.value.index()); }
MIDIEvent defaultEvent(MIDIEventType) { return {}; }
}  // namespace quorvel
