#pragma once

#include "Control/MIDIValues.h"
#include "Control/MIDITransport.h"

#include <optional>

namespace quorvel {

// MIDI 1.0 channel-voice bytes to an event: note on (velocity 0 stays a note on), note off,
// control change, program change; everything else gives none.
std::optional<MIDIEvent> midiEvent(const MIDIBytes& bytes);

// One channel-voice message with every field limited to its MIDI range (channel 0 to 15).
// A control change with a ramp value gives none (ramps are sent step by step).
std::optional<MIDIBytes> midiBytes(const MIDIEvent& event);
MIDIBytes controlChangeBytes(std::int64_t channel, std::int64_t control, std::int64_t value);

}  // namespace quorvel
