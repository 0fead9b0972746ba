#pragma once

#include "Control/MIDIValues.h"

#include <QString>

#include <array>

namespace quorvel {

// The event types of the MIDI event picker, in the order of MIDIEvent's alternatives.
enum class MIDIEventType { noteOn, noteOff, controlChange, programChange };

inline constexpr std::array<MIDIEventType, 4> kAllMIDIEventTypes{
    MIDIEventType::noteOn, MIDIEventType::noteOff, MIDIEventType::controlChange, MIDIEventType::programChange};

// "Note On", "Note Off", "Control Change", "Program Change".
QString label(MIDIEventType type);
MIDIEventType eventType(const MIDIEvent& event);
// A new event of the type with every field 0 (a control change sets 0).
MIDIEvent defaultEvent(MIDIEventType type);

}  // namespace quorvel
