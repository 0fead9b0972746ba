/*
 * Pins down how device and channel descriptors compare, hash, match and print, and how
 * AudioDeviceProperties builds them from a capture device's reported streams. The device() helper
 * fixes the manufacturer, so a test varies identifier, name and inputs. The last two tests feed in
 * layouts written by hand, so they need no audio server.
 */
#include "Model/AudioDeviceDescriptor.h"
#include "AudioUtility/AudioDeviceProperties.h"
#include "Model/DeviceInput.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

AudioDeviceDescriptor device(QString id, QString name, std::vector<AudioChannelDescriptor> inputs = {}) {
  return AudioDeviceDescriptor{std::move(id), std::move(name), QStringLiteral("Maker"), std::move(inputs), {}};
}

TEST(AudioChannelDescriptorTest, EmptyNameIsAbsentAndHashesAlike) {
  // An empty name is stored as nullopt, so a blank label and a missing one are the same value.
  // Equal values must also hash alike, or an unordered container would keep both.
  const AudioChannelDescriptor empty(3, QString(), 1);
  const AudioChannelDescriptor none(3, std::nullopt, 1);
  EXPECT_FALSE(empty.name.has_value());
  EXPECT_EQ(empty, none);
  EXPECT_EQ(std::hash<AudioChannelDescriptor>{}(empty), std::hash<AudioChannelDescriptor>{}(none));
  EXPECT_NE(AudioChannelDescriptor(3, QStringLiteral("A"), 1), none);
}

TEST(AudioChannelDescriptorTest, TextForms) {
  // The index counts from 0 and the display number from 1, so index 9 shows as "10".
  EXPECT_EQ(AudioChannelDescriptor(0, std::nullopt, 0).displayNumber(), "1");
  EXPECT_EQ(AudioChannelDescriptor(9, std::nullopt, 0).displayNumber(), "10");
  EXPECT_EQ(AudioChannelDescriptor(0, QStringLiteral("Mic 1"), 0).description(),
            "<AudioChannelDescriptor index:0 name:Mic 1 streamIndex:0>");
  EXPECT_EQ(AudioChannelDescriptor(0, std::nullopt, 0).description(), "<AudioChannelDescriptor index:0 streamIndex:0>");
}

TEST(AudioDeviceDescriptorTest, EqualityMatchingAndText) {
  auto a = device("id-1", "Desk", {AudioChannelDescriptor(0, std::nullopt, 0), AudioChannelDescriptor(1, std::nullopt, 0)});
  auto otherMaker = a;
  otherMaker.manufacturer = QStringLiteral("Other");
  EXPECT_NE(a, otherMaker);
  // Equality takes in the manufacturer; matches() is looser and accepts either the same identifier
  // or the same name.
  EXPECT_TRUE(a.matches(otherMaker));

  auto reordered = a;
  // Both channels are still present, so this inequality shows that their order counts.
  std::swap(reordered.inputChannels[0], reordered.inputChannels[1]);
  EXPECT_NE(a, reordered);

  EXPECT_TRUE(a.matches(device("id-2", "Desk")));   // same name
  EXPECT_TRUE(a.matches(device("id-1", "Other")));  // same identifier
  EXPECT_FALSE(a.matches(device("id-2", "Other")));

  EXPECT_EQ(device("u", "n").description(),
            "<AudioDeviceDescriptor identifier: u name: n manufacturer: Maker inputChannels: [] outputChannels: []>");
  EXPECT_EQ(a.shortDescription(), "AudioDeviceDescriptor(id-1 - Desk)");
  EXPECT_EQ(std::hash<AudioDeviceDescriptor>{}(a), std::hash<AudioDeviceDescriptor>{}(AudioDeviceDescriptor(a)));

  const auto inputs = a.deviceInputs();
  ASSERT_EQ(inputs.size(), 2u);
  // Each entry pairs the whole device with one input channel, in channel order.
  EXPECT_EQ(inputs[1], (DeviceInput{a, a.inputChannels[1]}));
}

TEST(AudioDevicePropertiesTest, ChannelsAreNumberedAcrossStreams) {
  struct Case {
    std::vector<int> streamSizes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;  // (index, streamIndex)
  };
  // The index runs on across streams, while streamIndex says which stream holds the channel. In
  // {2, 0, 1} the empty stream adds no channel but still takes stream number 1, so the last
  // channel is (2, 2).
  const std::vector<Case> cases{
      {{2, 1}, {{0, 0}, {1, 0}, {2, 1}}},
      {{2, 0, 1}, {{0, 0}, {1, 0}, {2, 2}}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<CaptureStreamLayout> streams;
    for (int size : c.streamSizes) streams.push_back(CaptureStreamLayout{std::vector<std::optional<QString>>(size)});
    const auto channels = AudioDeviceProperties::channelDescriptors(streams);
    ASSERT_EQ(channels.size(), c.expected.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
      EXPECT_EQ(channels[i].index, c.expected[i].first);
      EXPECT_EQ(channels[i].streamIndex, c.expected[i].second);
    }
  }
}

TEST(AudioDevicePropertiesTest, DescriptorCarriesNamesAndDropsEmptyOnes) {
  CaptureDeviceInfo info{QStringLiteral("src"), QStringLiteral("Desk Mic"), QStringLiteral("Acme"),
                         {CaptureStreamLayout{{QStringLiteral("Front Left"), QString()}}}, {}, 48000};
  const auto descriptor = AudioDeviceProperties::descriptor(info);
  EXPECT_EQ(descriptor.identifier, "src");
  EXPECT_EQ(descriptor.name, "Desk Mic");
  EXPECT_EQ(descriptor.manufacturer, "Acme");
  ASSERT_EQ(descriptor.inputChannels.size(), 2u);
  EXPECT_EQ(descriptor.inputChannels[0].name, QStringLiteral("Front Left"));
  // The unnamed channel keeps its place; just its name is dropped.
  EXPECT_FALSE(descriptor.inputChannels[1].name.has_value());
  EXPECT_TRUE(descriptor.outputChannels.empty());
}

}  // namespace
}  // namespace quorvel
