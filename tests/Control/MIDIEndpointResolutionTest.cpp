#include "Control/MIDIEndpointResolution.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A device keeps its stored name (client name and port name) when it is plugged in again or its
// program restarts; the sequencer number it had is only a hint.
TEST(MIDIEndpointResolution, StoredDevicesFindTheirPortByNameFirst) {
  const std::vector<MIDIEndpoint> now{
      {28 * 256, "Keys:Keys MIDI 1", "Keys:Keys MIDI 1"},
      {20 * 256, "Pads:Pads MIDI 1", "Pads:Pads MIDI 1"},
      {32 * 256, "Pads:Pads MIDI 1", "Pads:Pads MIDI 1"},  // a second one of the same kind
  };
  struct Case {
    MIDIDeviceIdentifier stored;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {{20 * 256, "Keys:Keys MIDI 1"}, 0},  // renumbered: found by name, not the port now at 20
      {{32 * 256, "Pads:Pads MIDI 1"}, 2},  // two of a name: the one that kept its number
      {{40 * 256, "Pads:Pads MIDI 1"}, 1},  // two of a name, neither kept it: the first
      {{28 * 256, "Gone:Gone MIDI 1"}, std::nullopt},  // not there: no other port stands in
      {{20 * 256, ""}, 1},  // no name stored: by number
      {{99, ""}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveMIDIEndpoint(now, c.stored), c.expected) << c.stored.name.toStdString() << " " << c.stored.identifier;
}

TEST(MIDIEndpointResolution, ACommandComesFromTheStoredDeviceWhenTheNamesAgree) {
  EXPECT_TRUE(sameMIDIDevice({5120, "Keys:Keys MIDI 1"}, {7168, "Keys:Keys MIDI 1"}));
  EXPECT_FALSE(sameMIDIDevice({5120, "Keys:Keys MIDI 1"}, {5120, "Pads:Pads MIDI 1"}));
  EXPECT_TRUE(sameMIDIDevice({5120, ""}, {5120, "Keys:Keys MIDI 1"}));
  EXPECT_FALSE(sameMIDIDevice({5120, ""}, {7168, "Keys:Keys MIDI 1"}));
}

}  // namespace
}  // namespace quorvel
