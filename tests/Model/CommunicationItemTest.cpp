/*
 * Checks the value behaviour of the model types and the conversion of small settings to and from
 * their messages. The first tests cover equality, copying with fresh IDs, and the way a local
 * channel finds its audio device again in a list of present devices. The later ones cover keyword
 * defaults, raw language mode numbers, and limits on stored ports and durations. The tests build
 * their own values and share no state, so they can run in any order.
 */
#include "Model/CommunicationItem.h"
#include "Model/LanguageMode.h"

#include "ModelFixtures.h"

#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

TEST(CommunicationItemTest, BlankChannelAndItemBasics) {
  const QUuid id = QUuid::createUuid();
  const CommunicationChannel blank(id);
  // Equality includes the ID, so two blank channels are equal only when given the same one, and
  // their other defaults must not vary from one construction to the next.
  EXPECT_EQ(blank, CommunicationChannel(id));
  EXPECT_NE(blank, CommunicationChannel(QUuid::createUuid()));
  EXPECT_EQ(blank.image, ImageRepresentable::system("person"));
  EXPECT_EQ(blank.source, ChannelSource(LocalAudioSource{}));
  // A channel item reports its own ID here, whereas a group item reports its members, so the empty
  // group below gives an empty list.
  EXPECT_EQ(CommunicationItem(blank).channelIDs(), QList<QUuid>{id});

  CommunicationItem item(test::group("G", {}));
  EXPECT_TRUE(item.channelIDs().isEmpty());
  // The keywords are set through the item wrapper; the group inside must keep its kind and name.
  item.setKeywords({test::keyword("alpha")});
  ASSERT_TRUE(item.isGroup());
  EXPECT_EQ(item.group()->name, "G");
  EXPECT_EQ(item.keywords().size(), 1);
}

TEST(CommunicationItemTest, CopyRenewsOnlyIDAndKeywordIDs) {
  auto channel = test::localChannel("A", true, "pw");
  channel.keywords = {test::keyword("one"), test::keyword("two")};
  const QUuid newID = QUuid::createUuid();
  // The caller supplies the channel's new ID, but copy makes the keyword IDs itself. They must
  // differ from the old ones and also from one another.
  const auto copy = channel.copy(newID);
  ASSERT_EQ(copy.keywords.size(), 2);
  EXPECT_NE(copy.keywords[0].id, channel.keywords[0].id);
  EXPECT_NE(copy.keywords[1].id, channel.keywords[1].id);
  EXPECT_NE(copy.keywords[0].id, copy.keywords[1].id);
  // With the old IDs put back, one equality check covers the remaining fields, so a field that
  // copy forgot shows up without being named here.
  auto restored = copy;
  restored.id = channel.id;
  for (int i = 0; i < 2; ++i) restored.keywords[i].id = channel.keywords[i].id;
  EXPECT_EQ(restored, channel);

  const auto g = test::group("G", {channel.id});
  // A copied group refers to the same channels as the original; its members are not copied along
  // with it.
  EXPECT_EQ(g.copy(QUuid::createUuid()).channels, g.channels);
}

TEST(CommunicationItemTest, RelinkDeviceTable) {
  auto configured = test::device("id-1", "Desk", 2);
  configured.inputChannels[1] = AudioChannelDescriptor(1, std::nullopt, 0);  // stored without its name
  const auto byNameFirst = test::device("id-other", "Desk", 2);
  auto byIdentifierSecond = test::device("id-1", "Renamed", 2);
  // Taken after the input was changed above, so it equals configured in full and must not count as
  // a change.
  auto identical = configured;

  struct Case {
    const char* what;
    std::vector<AudioDeviceDescriptor> devices;
    bool changed;
    std::optional<AudioDeviceDescriptor> device;
  };
  // List order decides between matches. In the second case "id-other" matches by the name "Desk"
  // and comes first, so it is chosen although "id-1" further down has the stored identifier. An
  // empty list leaves the stored device in place, so it can be matched again later.
  const Case cases[] = {
      {"no devices: unavailable", {}, false, configured},
      {"earlier name match wins over later identifier match", {byNameFirst, byIdentifierSecond}, true, byNameFirst},
      {"identifier match with other name is relinked", {byIdentifierSecond}, true, byIdentifierSecond},
      {"identical device is up to date", {identical}, false, configured},
  };
  for (const auto& c : cases) {
    auto channel = test::localChannel("A", true, "pw");
    // The source is built anew for each case because relinkDevice changes the channel it is called
    // on.
    channel.source = LocalAudioSource{configured, AudioChannelDescriptor(1, std::nullopt, 0), true, "pw"};
    EXPECT_EQ(channel.relinkDevice(c.devices), c.changed) << c.what;
    const auto& source = std::get<LocalAudioSource>(channel.source);
    EXPECT_EQ(source.device, c.device) << c.what;
    if (c.changed) {
      // The input must be the found device's channel at index 1, not the descriptor stored
      // earlier. Sharing and password belong to the source rather than the device, so relinking
      // must carry them over.
      EXPECT_EQ(source.channel, c.device->inputChannels[1]) << c.what << ": input re-read";
      EXPECT_TRUE(source.shareOnNetwork && source.channelPassword == "pw") << c.what;
    }
  }

  // This local channel has no device set. An available device must not be assigned to it, since
  // relinking only renews an existing choice.
  auto unconfigured = test::localChannel("B");
  EXPECT_FALSE(unconfigured.relinkDevice({byNameFirst}));
  auto network = test::networkChannel("N");
  // A false result alone would not prove that the channel was left alone, so a copy is kept to
  // compare with.
  const auto before = network;
  EXPECT_FALSE(network.relinkDevice({byNameFirst}));
  EXPECT_EQ(network, before);
}

TEST(KeywordTest, NewKeywordsAndColourUnknownFields) {
  const Keyword a;
  const Keyword b;
  // Default construction gives a keyword its own ID, so two new keywords are never equal.
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.shouldHighlight);
  // The exact comparison works because the colour field is a double; a value passed through float
  // would no longer equal the literal 0.341.
  EXPECT_EQ(a.highlightColor.red(), 0.341);
  EXPECT_EQ(a.highlightColor.blue(), 0.957);

  Keyword withUnknown = a;
  // Adds a field number the schema does not know, as data from a different schema version might
  // carry. Comparing only the known fields would call the two keywords equal and hide the
  // difference.
  withUnknown.highlightColor.GetReflection()->MutableUnknownFields(&withUnknown.highlightColor)->AddVarint(99, 1);
  EXPECT_NE(withUnknown, a);
}

TEST(LanguageModeTest, RawValues) {
  struct Case {
    int raw;
    std::optional<LanguageMode> mode;
  };
  // The raw values have gaps: 2 lies between two valid modes and 9 just before one, so a check of
  // the lowest and highest number would not be enough.
  const Case cases[] = {{0, LanguageMode::off},  {1, LanguageMode::emojiSprinkle}, {2, std::nullopt},
                        {9, std::nullopt},        {10, LanguageMode::haiku},        {11, std::nullopt},
                        {-1, std::nullopt},       {3, LanguageMode::emojiHieroglyphics}};
  for (const auto& c : cases) EXPECT_EQ(languageModeFromRawValue(c.raw), c.mode) << c.raw;
}

}  // namespace
}  // namespace quorvel

#include "Model/SettingsConversion.h"

namespace quorvel {
namespace {

TEST(SettingsConversionTest, NetworkPortAndLanguageMode) {
  NetworkSettings settings;
  // 65535 is the largest 16-bit port and must reach the message unchanged.
  settings.port = 65535;
  settings.machinePassword = "pw";
  EXPECT_EQ(makeNetworkConfigurationMessage(settings).port(), 65535u);
  EXPECT_EQ(networkSettings(makeNetworkConfigurationMessage(settings)), settings);

  QVNetworkConfiguration stored;
  stored.set_port(70000);
  // The message field can hold more than a port can. The value is clamped; cutting 70000 to 16
  // bits would instead give 70000 - 65536 = 4464, a valid but wrong port.
  EXPECT_EQ(networkSettings(stored).port, 65535);

  // A stored duration that is not a positive number (zero, negative, NaN) reads as the default.
  for (const double stored : {-0.0, 0.0, -5.0, std::nan("")}) {
    // NaN compares false with any number, so a test for "zero or less" would let it through; the
    // condition has to ask for a positive value. The enabled flag must survive the replacement of
    // the duration.
    EXPECT_EQ(autoClearOptions(makeAutoClearMessage(AutoClearOptions{true, stored, false})),
              (AutoClearOptions{true, AutoClearOptions::kDefaultDuration, false}));
  }
  // A positive duration comes back unchanged, which shows that the default replaces bad values
  // only.
  EXPECT_EQ(autoClearOptions(makeAutoClearMessage(AutoClearOptions{true, 45, false})), (AutoClearOptions{true, 45, false}));

  // Running over kAllLanguageModes means a mode added to that list is tested here without a new
  // case.
  for (auto mode : kAllLanguageModes) EXPECT_EQ(languageMode(makeLanguageModeMessage(mode)), mode);
}

}  // namespace
}  // namespace quorvel
