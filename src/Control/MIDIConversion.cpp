/*
 * Translates between raw channel-voice bytes and event values, in both directions. Reading masks
 * data bytes to seven bits and rejects messages too short for their kind. Writing clamps the
 * fields instead, so an out-of-range value ends at the nearest limit.
 */
#include "Control/MIDIConversion.h"

#include <algorithm>

namespace quorvel {
namespace {

// Clamps before narrowing: 300 with upper 127 gives 127, where a bare cast to eight bits would
// give 44.
std::uint8_t limit(std::int64_t value, std::int64_t upper) { return std::uint8_t(std::clamp<std::int64_t>(value, 0, upper)); }

}  // namespace

std::optional<MIDIEvent> midiEvent(const MIDIBytes& bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::uint8_t status = bytes[0];
  const int channel = status & 0x0F;
  auto data = [&bytes](std::size_t i) { return std::int64_t(bytes[i] & 0x7F); };
  // The high nibble picks the message and the low one the channel: 0x93 is a note on for channel
  // 3.
  switch (status & 0xF0) {
    case 0x90:
      if (bytes.size() < 3) return std::nullopt;
      return MIDIEvent::noteOn(channel, data(1), data(2));
    case 0x80:
      if (bytes.size() < 3) return std::nullopt;
      return MIDIEvent::noteOff(channel, data(1), data(2));
    case 0xB0:
      if (bytes.size() < 3) return std::nullopt;
      return MIDIEvent::controlChange(channel, data(1), MIDIControlChange::Set{data(2)});
    case 0xC0:
      if (bytes.size() < 2) return std::nullopt;
      return MIDIEvent::programChange(channel, data(1));
    default: return std::nullopt;
  }
}

MIDIBytes controlChangeBytes(std::int64_t channel, std::int64_t control, std::int64_t value) {
  return {std::uint8_t(0xB0 | limit(channel, 15)), limit(control, 127), limit(value, 127)};
}

std::optional<MIDIBytes> midiBytes(const MIDIEvent& event) {
  // The case numbers follow the order of the alternatives in the variant, so a reorder there must
  // be repeated here.
  switch (event.value.index()) {
    case 0: {
      const auto& on = std::get<0>(event.value);
      return MIDIBytes{std::uint8_t(0x90 | limit(on.channel.value(), 15)), limit(on.note.value(), 127),
                       limit(on.velocity.value(), 127)};
    }
    case 1: {
      const auto& off = std::get<1>(event.value);
      return MIDIBytes{std::uint8_t(0x80 | limit(off.channel.value(), 15)), limit(off.note.value(), 127),
                       limit(off.velocity.value(), 127)};
    }
    case 2: {
      const auto& cc = std::get<2>(event.value);
      const auto* set = std::get_if<MIDIControlChange::Set>(&cc.value);
      if (!set) return std::nullopt;
      return controlChangeBytes(cc.channel.value(), cc.control.value(), set->value);
    }
    default: {
      const auto& pc = std::get<3>(event.value);
      return MIDIBytes{std::uint8_t(0xC0 | limit(pc.channel.value(), 15)), limit(pc.program.value(), 127)};
    }
  }
}

}  // namespace quorvel
