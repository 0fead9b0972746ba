/*
 * Pins down the value semantics of the audio device and channel descriptors: when two are equal,
 * when two devices count as the same one, and the exact text they print. It also checks how a
 * device expands into one input per channel.
 */
#include "Model/AudioDeviceDescriptor.h"
#include "Model/DeviceInput.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(AudioChannelDescriptorTest, EmptyNameIsStoredAsAbsent) {
  const AudioChannelDescriptor named(0, QString(), 0);
  EXPECT_FALSE(named.name.has_value());
  EXPECT_EQ(named, AudioChannelDescriptor(0, std::nullopt, 0));
  // The displayed number is one-based, so index 9 shows as 10.
  EXPECT_EQ(AudioChannelDescriptor(9, std::nullopt, 0).displayNumber(), "10");
}

TEST(AudioChannelDescriptorTest, DescriptionShowsNameOnlyWhenPresent) {
  EXPECT_EQ(AudioChannelDescriptor(0, QStringLiteral("Mic 1"), 0).description(),
            "<AudioChannelDescriptor index:0 name:Mic 1 streamIndex:0>");
  EXPECT_EQ(AudioChannelDescriptor(3, std::nullopt, 1).description(),
            "<AudioChannelDescriptor index:3 streamIndex:1>");
}

TEST(AudioDeviceDescriptorTest, EqualityIsFieldwiseButMatchingNeedsOnlyIdentifierOrName) {
  AudioDeviceDescriptor a{"id-1", "Desk", "Maker A", {}, {}};
  AudioDeviceDescriptor b = a;
  b.manufacturer = "Maker B";
  EXPECT_NE(a, b);
  // matches() tolerates a changed manufacturer although equality does not, so a device can still
  // be recognised after its details change.
  EXPECT_TRUE(a.matches(b));

  AudioDeviceDescriptor renamed{"id-1", "Other", "", {}, {}};
  AudioDeviceDescriptor moved{"id-2", "Desk", "", {}, {}};
  AudioDeviceDescriptor unrelated{"id-3", "Else", "", {}, {}};
  // Sharing one of the two keys is enough: renamed has only the identifier in common with a, moved
  // only the name.
  EXPECT_TRUE(a.matches(renamed));
  EXPECT_TRUE(a.matches(moved));
  EXPECT_FALSE(a.matches(unrelated));

  // Channel order takes part in equality: the same two channels swapped make a different device.
  AudioDeviceDescriptor ordered{"id", "n", "", {{0, std::nullopt, 0}, {1, std::nullopt, 0}}, {}};
  AudioDeviceDescriptor reversed{"id", "n", "", {{1, std::nullopt, 0}, {0, std::nullopt, 0}}, {}};
  EXPECT_NE(ordered, reversed);
}

TEST(AudioDeviceDescriptorTest, TextForms) {
  const AudioDeviceDescriptor empty{"id-1", "Desk", "Maker", {}, {}};
  EXPECT_EQ(empty.description(),
            "<AudioDeviceDescriptor identifier: id-1 name: Desk manufacturer: Maker inputChannels: [] "
            "outputChannels: []>");
  EXPECT_EQ(empty.shortDescription(), "AudioDeviceDescriptor(id-1 - Desk)");

  const AudioDeviceDescriptor two{"d", "D", "M", {{0, QStringLiteral("L"), 0}, {1, std::nullopt, 0}}, {}};
  EXPECT_TRUE(two.description().contains(
      "inputChannels: [<AudioChannelDescriptor index:0 name:L streamIndex:0>, "
      "<AudioChannelDescriptor index:1 streamIndex:0>]"));
  const auto inputs = two.deviceInputs();
  ASSERT_EQ(inputs.size(), 2);
  EXPECT_EQ(inputs[1].channel.index, 1u);
  // Each input carries the whole device along with its channel, not just the identifier.
  EXPECT_EQ(inputs[1].device, two);
}

}  // namespace
}  // namespace quorvel
