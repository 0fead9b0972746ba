/*
 * Checks the path between the session configuration model, its protobuf message and the file on
 * disk. One configuration with many fields set goes through the message, the binary form and a
 * file, and must come back equal apart from its keyword IDs. Two tables then cover what a round
 * trip cannot show: file errors by kind, and the way reading repairs or drops unusual stored data.
 * The last test looks at the written message directly, including fields that are left out on
 * purpose.
 */
#include "Model/ChannelSourceConversion.h"
#include "Model/ConfigurationConversion.h"
#include "Model/SessionConfigurationDocument.h"

#include "CommonHelpers/UuidRawValue.h"
#include "DocumentSchema/MessageCodec.h"
#include "DocumentSchema/PlatformConversions.h"
#include "ModelFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {

// Readable failures: the configuration as its document message.
void PrintTo(const SessionConfiguration& configuration, std::ostream* out) {
  *out << makeConfigurationMessage(configuration).ShortDebugString();
}

namespace {

// Keyword IDs are renewed at every read; everything else must come back equal.
SessionConfiguration withKeywordIDsOf(SessionConfiguration read, const SessionConfiguration& original) {
  // The getters' results are held as local copies, edited and set back. The indices come from the
  // value read, so original must have at least as many items and keywords at the same positions.
  // If it has more, the equality check that follows fails.
  auto keywords = read.keywords();
  for (qsizetype i = 0; i < keywords.size(); ++i) keywords[i].id = original.keywords()[i].id;
  read.setKeywords(keywords);
  auto items = read.channels();
  for (qsizetype i = 0; i < items.size(); ++i) {
    auto itemKeywords = items[i].keywords();
    for (qsizetype k = 0; k < itemKeywords.size(); ++k) itemKeywords[k].id = original.channels()[i].keywords()[k].id;
    items[i].setKeywords(itemKeywords);
  }
  // ID, name and automations come from the value read, so differences in them still reach the
  // caller's comparison.
  return SessionConfiguration(read.id(), read.name(), items, read.keywords(), read.automations());
}

// A configuration using every field the document can carry without normalisation.
SessionConfiguration fullConfiguration() {
  auto local = test::localChannel("Desk", true, "channel-pw");
  auto dev = test::device("usb-1", "USB Interface", 4);
  dev.manufacturer.clear();  // not stored
  dev.outputChannels.emplace_back(0, std::nullopt, 1);
  // The third input is chosen so that a reader falling back to the first channel would be noticed.
  local.source = LocalAudioSource{dev, dev.inputChannels[2], true, "channel-pw"};
  // The opacity has to be 1 here. Reading ignores the stored opacity, so any other value would not
  // come back equal.
  local.color = RgbaColor{0.1, 0.2, 0.3, 1.0};
  local.speechLocale = LocaleIdentifier{"de_CH"};
  local.typingEnabled = true;
  local.image = ImageRepresentable::emoji("🎤");
  auto kw = test::keyword("Fire");
  kw.replacementText = "F***";
  kw.isSensitive = true;
  kw.shouldHighlight = false;
  // The two texts differ in letter case only. Reading drops repeated item keywords but treats
  // these as different, so both survive.
  local.keywords = {kw, test::keyword("fire")};

  auto manual = test::networkChannel("Remote");
  // The length is given explicitly for the six bytes. The first, 0x89, is not valid UTF-8, so the
  // image has to travel as bytes and not as text.
  manual.image = ImageRepresentable::bytes(QByteArray("\x89PNG\r\n", 6));
  auto bonjour = test::networkChannel("Found");
  auto source = std::get<NetworkChannelSource>(bonjour.source);
  // The service name here is the machine ID followed by the machine name, the same two values that
  // are set separately below.
  source.connection = NetworkChannelSource::BonjourConnection{"ABC-123Studio"};
  source.machineID = "ABC-123";
  source.machineName = "Studio";
  source.channelID = "remote-channel";
  source.channelName = "Remote Desk";
  source.groupID = "remote-group";
  bonjour.source = source;
  auto unconnected = test::networkChannel("Unconnected");
  // A network source without a connection is a valid state and must not turn into some default
  // connection when read.
  std::get<NetworkChannelSource>(unconnected.source).connection.reset();

  // The members are IDs of channels in this same configuration, in an order that must be kept.
  auto g = test::group("Stage", {local.id, manual.id});
  g.shareOnNetwork = true;
  g.groupPassword = "group-pw";
  g.color = RgbaColor{1.0, 0.0, 0.5, 1.0};

  // Automations are held in the model as protobuf messages, so one is built here directly in
  // message form.
  QVAutomation automation;
  *automation.mutable_identifier() = makeUUID(QUuid::createUuid());
  automation.set_name("Flash on fire");
  automation.set_enable(true);
  automation.mutable_trigger()->mutable_message_received()->mutable_filter()->add_filter_keywords("fire");
  automation.add_actions()->mutable_action()->mutable_show_window();

  // The repeated "global" is deliberate: configuration keywords keep duplicates, unlike the
  // keywords of an item.
  return SessionConfiguration(QUuid::createUuid(), "Evening show", {local, manual, bonjour, unconnected, g},
                              {test::keyword("global"), test::keyword("global")}, {automation});
}

TEST(ConversionTest, FullConfigurationRoundTripThroughTheDocument) {
  const auto original = fullConfiguration();
  const auto message = makeConfigurationMessage(original);
  const auto read = sessionConfiguration(message);
  // The renewed keyword IDs are replaced before comparing. The next check proves that they really
  // were renewed, which the helper would otherwise hide.
  EXPECT_EQ(withKeywordIDsOf(read, original), original);
  EXPECT_NE(read.keywords()[0].id, original.keywords()[0].id);

  // Binary, as the persisted document stores it.
  const auto bytes = MessageCodec::encodeBinary(message);
  ASSERT_TRUE(bytes);
  const auto decoded = MessageCodec::decodeBinary<QVConfiguration>(std::string_view(*bytes));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(withKeywordIDsOf(sessionConfiguration(*decoded), original), original);
}

TEST(ConversionTest, FullConfigurationRoundTripThroughAFile) {
  // The directory and its files are removed when dir goes out of scope, also when an assertion
  // leaves the test early.
  QTemporaryDir dir;
  const QString path = dir.filePath("show.qvconfig");
  const auto original = fullConfiguration();
  ASSERT_TRUE(SessionConfigurationDocument(makeConfigurationMessage(original)).writeFile(path));

  const auto document = SessionConfigurationDocument::readFile(path);
  // The streamed text is evaluated only if the assertion fails, so error() is not called on a
  // successful result.
  ASSERT_TRUE(document) << document.error().description().toStdString();
  ASSERT_TRUE(document->sessionConfiguration);
  // The message is compared before the model, because reading normalises: a difference in the file
  // could vanish in the conversion and pass the second check unseen.
  EXPECT_TRUE(messagesEqual(*document->sessionConfiguration, makeConfigurationMessage(original)));
  EXPECT_EQ(withKeywordIDsOf(sessionConfiguration(*document->sessionConfiguration), original), original);
}

TEST(ConversionTest, FileDocumentErrors) {
  using Kind = ConfigurationDocumentError::Kind;
  // A document that holds no configuration has nothing to write and reports noData instead of
  // producing an empty file.
  EXPECT_EQ(SessionConfigurationDocument().fileContents().error().kind, Kind::noData);

  // Contents of a blank configuration, reused below so that a failing case can be blamed on the
  // content type or file name alone.
  const QByteArray valid = *SessionConfigurationDocument(makeConfigurationMessage(SessionConfiguration())).fileContents();
  struct Case {
    const char* what;
    QString contentType;
    // An empty optional stands for something that has no file contents, which is different from
    // contents of zero length.
    std::optional<QByteArray> contents;
    std::optional<Kind> error;
  };
  const QString ours = SessionConfigurationDocument::kContentType;
  // The malformed cases show that reading is strict: an unknown key, a wrong value type or two
  // kinds in one item refuses the whole document instead of skipping the part.
  const Case cases[] = {
      {"valid", ours, valid, std::nullopt},
      {"another content type", "public.json", valid, Kind::invalidFileType},
      {"no regular-file contents", ours, std::nullopt, Kind::noData},
      {"unknown key", ours, QByteArray(R"({"name":"x","colour":"red"})"), Kind::malformed},
      {"wrong type", ours, QByteArray(R"({"name":5})"), Kind::malformed},
      {"group members as plain strings", ours, QByteArray(R"({"channels":[{"group":{"channels":["A"]}}]})"),
       Kind::malformed},
      {"two kinds in one item", ours, QByteArray(R"({"channels":[{"group":{},"channel":{}}]})"), Kind::malformed},
      {"not JSON", ours, QByteArray("name: x"), Kind::malformed},
  };
  for (const auto& c : cases) {
    const auto result = SessionConfigurationDocument::read(c.contentType, c.contents);
    if (!c.error) {
      EXPECT_TRUE(result) << c.what;
      continue;
    }
    // error() may only be asked for on a failed result, so this has to end the test if reading
    // succeeded.
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().kind, *c.error) << c.what;
    EXPECT_FALSE(result.error().description().isEmpty()) << c.what;
  }

  QTemporaryDir dir;
  const QString jsonPath = dir.filePath("show.json");
  QFile jsonFile(jsonPath);
  ASSERT_TRUE(jsonFile.open(QIODevice::WriteOnly));
  jsonFile.write(valid);
  // Closing flushes the buffered bytes, so the file is complete before it is read.
  jsonFile.close();
  // The contents are valid, so the ".json" ending alone must cause the refusal.
  EXPECT_EQ(SessionConfigurationDocument::readFile(jsonPath).error().kind, Kind::invalidFileType);
  // The ending is right here but the file does not exist, which counts as having no data rather
  // than a wrong type.
  EXPECT_EQ(SessionConfigurationDocument::readFile(dir.filePath("missing.qvconfig")).error().kind, Kind::noData);

  // A failed write leaves the existing file as it was.
  const QString path = dir.filePath("kept.qvconfig");
  ASSERT_TRUE(SessionConfigurationDocument(makeConfigurationMessage(SessionConfiguration())).writeFile(path));
  const auto before = SessionConfigurationDocument::readFile(path);
  // An empty document has no contents, so the write must fail before the target is touched.
  // Opening and truncating the file first would lose the configuration saved above.
  EXPECT_EQ(SessionConfigurationDocument().writeFile(path).error().kind, Kind::noData);
  EXPECT_TRUE(messagesEqual(*SessionConfigurationDocument::readFile(path)->sessionConfiguration,
                            *before->sessionConfiguration));
}

// Reading normalises: each case edits a written item (or configuration) and checks the value read back.
TEST(ConversionTest, ReadingNormalisesTable) {
  // In the written message the channel has index 0 and the group, with that channel as its sole
  // member, index 1. The edits below rely on these positions, and an item they add gets index 2.
  const auto channel = test::localChannel("Desk");
  const auto g = test::group("Stage", {channel.id});
  const SessionConfiguration base(QUuid::createUuid(), "Show", {channel, g}, {}, {});

  struct Case {
    const char* what;
    // edit changes the stored form and check sees only the value read from it, so a case never
    // tests the message itself.
    std::function<void(QVConfiguration&)> edit;
    std::function<void(const SessionConfiguration&)> check;
  };
  const std::vector<Case> cases = {
      {"a second item under a taken ID is kept under a fresh one; members mean the first",
       [](auto& m) {
         *m.add_channels() = m.channels(0);
         m.mutable_channels(2)->set_name("Desk 2");
       },
       [&](const auto& c) {
         // The size has to be asserted before the items are accessed by index.
         ASSERT_EQ(c.channels().size(), 3);
         EXPECT_EQ(c.channels()[0].id(), channel.id);
         EXPECT_EQ(c.channels()[2].name(), QStringLiteral("Desk 2"));
         EXPECT_FALSE(c.channels()[2].id().isNull());
         EXPECT_NE(c.channels()[2].id(), channel.id);
         EXPECT_NE(c.channels()[2].id(), g.id);
         // The group's member ID still points at the first item that used it; the renamed second
         // item does not become a member.
         EXPECT_EQ(c.channels()[1].group()->channels, QList<QUuid>{channel.id});
       }},
      {"a group naming itself among its members drops that member",
       [&](auto& m) { *m.mutable_channels(1)->mutable_group()->add_channels() = makeUUID(g.id); },
       [&](const auto& c) { EXPECT_EQ(c.channels()[1].group()->channels, QList<QUuid>{channel.id}); }},
      {"item keywords repeating a text are read once; letter case counts",
       [](auto& m) {
         // Three texts go in and two keywords come out: the second "Fire" is a repeat, while
         // "fire" is a text of its own.
         for (const char* t : {"Fire", "Fire", "fire"}) m.mutable_channels(0)->add_keywords()->set_text(t);
       },
       [](const auto& c) { EXPECT_EQ(c.channels()[0].keywords().size(), 2); }},
      {"configuration keywords keep duplicates",
       [](auto& m) {
         m.add_keywords()->set_text("x");
         m.add_keywords()->set_text("x");
       },
       [](const auto& c) { EXPECT_EQ(c.keywords().size(), 2); }},
      {"a keyword without colour reads as all zero",
       [](auto& m) { m.add_keywords()->set_text("x"); },
       [](const auto& c) {
         // A new Keyword has a highlight colour with a red of 0.341. That default must not fill in
         // for a colour missing from the document.
         EXPECT_TRUE(messagesEqual(c.keywords()[0].highlightColor, QVColor()));
       }},
      {"colour opacity is not read",
       [](auto& m) {
         auto* color = m.mutable_channels(0)->mutable_color();
         // Only red is set, so green and blue read as 0, and the stored opacity of 0.5 is replaced
         // by 1.
         color->set_red(1);
         color->set_alpha(0.5);
       },
       [](const auto& c) { EXPECT_EQ(c.channels()[0].channel()->color, (RgbaColor{1, 0, 0, 1})); }},
      {"an empty symbol gives the default image",
       [](auto& m) {
         // Two ways of having no usable image: a symbol that is set but empty, and an image
         // message with nothing in it. The default depends on the kind of item, "person" for a
         // channel and "person.2" for a group.
         m.mutable_channels(0)->mutable_image()->set_symbol_name("");
         m.mutable_channels(1)->mutable_image()->Clear();
       },
       [](const auto& c) {
         EXPECT_EQ(c.channels()[0].channel()->image, ImageRepresentable::system("person"));
         EXPECT_EQ(c.channels()[1].group()->image, ImageRepresentable::system("person.2"));
       }},
      {"symbol wins over emoji, emoji over data",
       [](auto& m) {
         // The emoji is added beside the symbol already written for the channel, so the symbol
         // wins. For the group the symbol is emptied first; an empty symbol counts as absent, and
         // the emoji is next in line before the data.
         m.mutable_channels(0)->mutable_image()->set_emoji("🎤");
         m.mutable_channels(1)->mutable_image()->set_symbol_name("");
         m.mutable_channels(1)->mutable_image()->set_emoji("🎧");
         m.mutable_channels(1)->mutable_image()->set_data("png");
       },
       [](const auto& c) {
         EXPECT_EQ(c.channels()[0].channel()->image, ImageRepresentable::system("person"));
         EXPECT_EQ(c.channels()[1].group()->image, ImageRepresentable::emoji("🎧"));
       }},
      {"group members: invalid dropped, repeats read once",
       [&](auto& m) {
         // The group ends up with four stored entries: the original member, an invalid text, and
         // the same member twice more. One remains after reading.
         auto* members = m.mutable_channels(1)->mutable_group();
         members->add_channels()->set_string("not-a-uuid");
         *members->add_channels() = makeUUID(channel.id);
         members->add_channels()->set_string(UuidRawValue::toStdString(channel.id).c_str());
       },
       [&](const auto& c) { EXPECT_EQ(c.channels()[1].group()->channels, QList<QUuid>{channel.id}); }},
      {"missing members are kept until the next change",
       [&](auto& m) { *m.mutable_channels(1)->mutable_group()->add_channels() = makeUUID(QUuid::createUuid()); },
       [](const auto& c) { EXPECT_EQ(c.channels()[1].group()->channels.size(), 2); }},
      {"an invalid item ID gives a fresh one",
       [](auto& m) { m.mutable_channels(0)->mutable_id()->set_string("{nope}"); },
       [&](const auto& c) {
         EXPECT_FALSE(c.channels()[0].id().isNull());
         EXPECT_NE(c.channels()[0].id(), channel.id);
       }},
      {"a lower-case ID is the same ID",
       [&](auto& m) { m.mutable_channels(0)->mutable_id()->set_string(channel.id.toString(QUuid::WithoutBraces).toLower().toStdString()); },
       [&](const auto& c) { EXPECT_EQ(c.channels()[0].id(), channel.id); }},
      {"a configuration without ID gets a fresh one; an empty name stays empty",
       [](auto& m) {
         // A missing ID is replaced but an empty name is not, since an unnamed configuration is
         // valid.
         m.clear_id();
         m.set_name("");
       },
       [&](const auto& c) {
         EXPECT_NE(c.id(), base.id());
         EXPECT_EQ(c.name(), "");
       }},
      {"an item without kind is skipped, the rest kept",
       [](auto& m) {
         QVCommunicationItem kindless;
         kindless.set_name("ghost");
         *m.mutable_channels()->Add() = kindless;
         // Swaps the kindless item to the front, giving ghost, group, channel. Reading must carry
         // on after skipping it; at the end of the list an early stop would go unnoticed.
         m.mutable_channels()->SwapElements(0, 2);
       },
       [](const auto& c) { EXPECT_EQ(c.channels().size(), 2); }},
      {"no source: the older device fields give a local source",
       [](auto& m) {
         auto* payload = m.mutable_channels(0)->mutable_channel();
         // Removes the source so that only the two older fields set below describe the device.
         payload->clear_local();
         payload->mutable_audio_device()->set_identifier("old");
         payload->mutable_input_channel()->set_index(1);
       },
       [](const auto& c) {
         const auto& source = std::get<LocalAudioSource>(c.channels()[0].channel()->source);
         EXPECT_EQ(source.device->identifier, "old");
         // Only the index was stored, so the name reads as none.
         EXPECT_EQ(source.channel, AudioChannelDescriptor(1, std::nullopt, 0));
         EXPECT_FALSE(source.shareOnNetwork);
       }},
      {"a source wins over the older fields",
       [](auto& m) {
         auto* payload = m.mutable_channels(0)->mutable_channel();
         payload->mutable_local()->mutable_audio_device()->set_identifier("new");
         // Both places name a device, and the different identifiers show which one was used.
         payload->mutable_audio_device()->set_identifier("old");
       },
       [](const auto& c) {
         EXPECT_EQ(std::get<LocalAudioSource>(c.channels()[0].channel()->source).device->identifier, "new");
       }},
      {"a manual port above 65535 reads as 65535",
       [](auto& m) {
         auto* manual = m.mutable_channels(0)->mutable_channel()->mutable_network()->mutable_manual();
         manual->set_host("studio.local");
         // Too large for a 16-bit port, and clamped in the same way as the port in the network
         // settings.
         manual->set_port(70000);
       },
       [](const auto& c) {
         const auto& source = std::get<NetworkChannelSource>(c.channels()[0].channel()->source);
         EXPECT_EQ(source.connection, NetworkChannelSource::Connection(
                                          NetworkChannelSource::ManualConnection{"studio.local", 65535}));
       }},
      {"an empty locale identifier is no locale; an empty channel name no name",
       [](auto& m) {
         auto* payload = m.mutable_channels(0)->mutable_channel();
         // Calling mutable_locale() makes the locale message present with an empty identifier, so
         // checking presence alone would give an empty locale instead of none.
         payload->mutable_locale();
         // This also makes the input channel itself present, so it reads as index 0 without a
         // name.
         payload->mutable_local()->mutable_input_channel()->set_name("");
       },
       [](const auto& c) {
         EXPECT_FALSE(c.channels()[0].channel()->speechLocale);
         EXPECT_EQ(std::get<LocalAudioSource>(c.channels()[0].channel()->source).channel,
                   AudioChannelDescriptor(0, std::nullopt, 0));
       }},
  };
  // The message is written afresh from base for each case, so one edit cannot affect the next.
  for (const auto& c : cases) {
    auto message = makeConfigurationMessage(base);
    c.edit(message);
    // Adds the case name to failures raised inside check. An ASSERT there leaves only that lambda,
    // so the remaining cases still run.
    SCOPED_TRACE(c.what);
    c.check(sessionConfiguration(message));
  }
}

TEST(ConversionTest, WritingTable) {
  auto channel = test::localChannel("Desk");
  channel.image = ImageRepresentable::application("AppIcon");
  auto dev = test::device("d", "Device");
  dev.inputChannels[0].name.reset();
  channel.source = LocalAudioSource{dev, std::nullopt, false, ""};
  const auto item = makeItemMessage(channel);
  EXPECT_TRUE(item.has_image());
  EXPECT_TRUE(messagesEqual(item.image(), QVImage()));  // an application asset has no field
  EXPECT_FALSE(item.has_color());
  EXPECT_EQ(item.id().string(), UuidRawValue::toStdString(channel.id));
  const auto& local = item.channel().local();
  EXPECT_TRUE(local.has_audio_device());
  // The field must be absent when no input is chosen. A present but empty one would read back as
  // input 0, turning "none" into a choice.
  EXPECT_FALSE(local.has_input_channel());
  EXPECT_FALSE(item.channel().has_audio_device());  // the older fields are not written
  EXPECT_FALSE(item.channel().has_locale());
  // A missing name is written as an empty one, and reading turns an empty name back into none.
  EXPECT_EQ(local.audio_device().input_channels(0).name(), "");

  auto blank = test::localChannel("Blank");
  const auto blankItem = makeItemMessage(blank);
  // The local source is written even without a device, so the message still states the kind of
  // source.
  EXPECT_TRUE(blankItem.channel().has_local());
  EXPECT_FALSE(blankItem.channel().local().has_audio_device());

  auto network = test::networkChannel("N");
  std::get<NetworkChannelSource>(network.source).connection.reset();
  const auto networkItem = makeItemMessage(network);
  // The reset connection leaves the oneof unset, which keeps "not connected" apart from a
  // connection with empty fields.
  EXPECT_EQ(networkItem.channel().network().connection_case(), QVNetworkChannelSource::CONNECTION_NOT_SET);
  EXPECT_EQ(networkItem.channel().network().machine_password(), "machine-secret");  // peers rely on it

  auto colored = test::group("G", {});
  colored.color = RgbaColor{0.2, 0.4, 0.6, 0.5};
  // Opacity is written as it is, although reading a configuration ignores it.
  EXPECT_EQ(makeItemMessage(colored).color().alpha(), 0.5);
  EXPECT_TRUE(makeItemMessage(colored).has_group());
}

}  // namespace
}  // namespace quorvel
