/*
 * Imports session configurations into a DataController, from a path or from JSON bytes, and checks
 * what gets stored. The fixture stores a source configuration whose group and automation both
 * refer to its one channel, and keeps the controller's own copy as `exported`; the tests encode
 * that copy, or write JSON by hand, and feed it back. A refused import reports its error in the
 * returned result, while an accepted one is applied in later turns of the event loop. The tests
 * therefore wait or spin the loop before they compare the stored configurations.
 */
#include "DataTestSupport.h"

#include "DocumentSchema/MessageCodec.h"
#include "DocumentSchema/PlatformConversions.h"
#include "Model/ConfigurationConversion.h"
#include "Model/ConfigurationLimits.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// The channel is referred to twice, by the trigger's filter and by the action's target, so that a
// test can tell whether an import rewrote both places.
QVAutomation automationOn(const QUuid& channelID) {
  QVAutomation automation;
  *automation.mutable_identifier() = makeUUID(QUuid::createUuid());
  *automation.mutable_trigger()->mutable_message_received()->mutable_filter()->mutable_filter_channel_id() =
      makeUUID(channelID);
  // The mutable_ calls create the nested messages on the way and select the send-text case, so
  // `send` points into `automation` itself and the next line fills the real action.
  auto* send = automation.add_actions()->mutable_action()->mutable_send_text_to_channel();
  *send->mutable_channel_id() = makeUUID(channelID);
  return automation;
}

// Holds one configuration with the kinds of reference an import may have to rewrite: a group's
// member list and an automation's channel ids.
class ConfigurationImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = harness.make();
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = QStringLiteral("Alpha");
    CommunicationGroup group(QUuid::createUuid());
    group.name = QStringLiteral("Crew");
    // The group lists the channel by id, so the channel has to exist first.
    group.channels = {channel.id};
    Keyword keyword;
    keyword.text = QStringLiteral("mayday");
    SessionConfiguration source;
    source.setName(QStringLiteral("Stored Name"));
    // The order matters to the tests: they read the channel at index 0 and the group at index 1.
    source.setChannels({channel, group});
    source.setKeywords({keyword});
    source.setAutomations({automationOn(channel.id)});
    controller->setConfiguration(source);
    // Read back from the controller instead of keeping `source`, so that later id comparisons are
    // made against what is really stored.
    exported = controller->configuration();
  }

  // Opening for writing empties a file that is already there, so one name can be used again and
  // again. The QFile closes when the function returns, so the contents are on disk before the
  // caller uses the path.
  QString writeFile(const QString& fileName, const QByteArray& contents) {
    const auto path = harness.dir.filePath(fileName);
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    return path;
  }

  // The ids are encoded unchanged, so importing this text meets a stored configuration that has
  // the same id.
  QByteArray exportedJson() const {
    return QByteArray::fromStdString(MessageCodec::encodeJson(makeConfigurationMessage(exported)).value());
  }

  // Declared before the controller, so it is destroyed after it and what it lends to the
  // controller outlives the controller.
  test::ControllerHarness harness;
  std::unique_ptr<DataController> controller;
  SessionConfiguration exported;
};

TEST_F(ConfigurationImportTest, SameFileTwiceGivesTwoCopiesWithFreshIdsAndRemappedReferences) {
  // The file name differs from the name inside the JSON, Stored Name, so the check below shows
  // which of the two the import takes.
  const auto path = writeFile(QStringLiteral("Night Shift.qvconfig"), exportedJson());
  const auto before = controller->configurations().size();

  ASSERT_TRUE(controller->importConfiguration(path).has_value());
  // The first import has to be stored before the second starts; otherwise the positions `before`
  // and `before + 1` would not tell the two apart.
  ASSERT_TRUE(test::waitUntil([&] { return controller->configurations().size() == before + 1; }));
  ASSERT_TRUE(controller->importConfiguration(path).has_value());
  ASSERT_TRUE(test::waitUntil([&] { return controller->configurations().size() == before + 2; }));

  const auto first = controller->configurations()[before];
  const auto second = controller->configurations()[before + 1];
  // The later import is also the active configuration.
  EXPECT_EQ(controller->configuration(), second);
  // A set drops duplicates, so a size of 3 means that the source and both copies have different
  // ids.
  QSet<QUuid> ids{exported.id(), first.id(), second.id()};
  EXPECT_EQ(ids.size(), 3);

  for (const auto& copy : {first, second}) {
    EXPECT_EQ(copy.name(), QStringLiteral("Night Shift"));
    ASSERT_EQ(copy.channels().size(), 2);
    const auto channelID = copy.channels()[0].id();
    // The channel has a new id, so the group, the filter and the action must all name that one. A
    // reference left at the old id would point at the source's channel.
    EXPECT_NE(channelID, exported.channels()[0].id());
    EXPECT_EQ(copy.channels()[1].group()->channels, QList<QUuid>{channelID});
    const auto& automation = copy.automations().first();
    EXPECT_EQ(foundationUUID(automation.trigger().message_received().filter().filter_channel_id()), channelID);
    EXPECT_EQ(foundationUUID(automation.actions(0).action().send_text_to_channel().channel_id()), channelID);
    ASSERT_EQ(copy.keywords().size(), 1);
    EXPECT_EQ(copy.keywords().first().text, QStringLiteral("mayday"));
  }
}

// Only the configuration's id is replaced here; the channel ids still equal those of the stored
// source. They are kept all the same, so it is the configuration's id that decides whether fresh
// ids are given.
TEST_F(ConfigurationImportTest, AFileWhoseIdIsNewKeepsItsIds) {
  auto message = makeConfigurationMessage(exported);
  const auto freshID = QUuid::createUuid();
  *message.mutable_id() = makeUUID(freshID);
  // No file name is passed, so the name comes from the JSON.
  ASSERT_TRUE(controller->importConfiguration(QByteArray::fromStdString(MessageCodec::encodeJson(message).value()),
                                              std::nullopt));
  ASSERT_TRUE(test::waitUntil([&] { return controller->configuration().id() == freshID; }));
  EXPECT_EQ(controller->configuration().channels()[0].id(), exported.channels()[0].id());
  EXPECT_EQ(controller->configuration().name(), QStringLiteral("Stored Name"));
}

// A file read when a quit is asked for is not applied: the quit does not wait for it, and what
// is stored stays as it was.
TEST(ConfigurationImport, AnImportNotYetAppliedWhenAQuitComesIsDropped) {
  test::ControllerHarness harness;
  bool quitting = false;
  auto services = harness.services();
  // The lambda reads the flag by reference, so the test can raise it after the controller is
  // built.
  services.quitRequested = [&] { return quitting; };
  auto quitter = std::make_unique<DataController>(std::move(services));
  SessionConfiguration stored;
  stored.setName(QStringLiteral("Stored"));
  quitter->setConfiguration(stored);
  const SessionConfiguration exported = quitter->configuration();
  SessionConfiguration opened;
  opened.setName(QStringLiteral("Opened While Quitting"));
  const auto message = makeConfigurationMessage(opened);
  ASSERT_TRUE(quitter->importConfiguration(QByteArray::fromStdString(MessageCodec::encodeJson(message).value()),
                                           std::nullopt));
  // The event loop has not run since the import was accepted, so the flag is up before the
  // deferred work gets its turn.
  quitting = true;
  // A fixed wait, because the expected outcome is that nothing happens and there is no condition
  // to wait for.
  test::spinEventLoop(std::chrono::milliseconds(200));
  EXPECT_EQ(quitter->configuration().id(), exported.id());
  for (const auto& configuration : quitter->configurations()) {
    EXPECT_NE(configuration.name(), QStringLiteral("Opened While Quitting"));
  }
}

// A configuration of `count` channels without a device, as JSON.
QByteArray manyChannels(qsizetype count) {
  QByteArray json = R"({"name":"Many","channels":[)";
  // The comma goes in front of each item but the first: a count of 0 gives an empty list, a count
  // of 2 gives one comma.
  for (qsizetype i = 0; i < count; ++i) json += (i ? "," : "") + QByteArray(R"({"name":"c","channel":{}})");
  return json + "]}";
}

TEST_F(ConfigurationImportTest, BadFilesGiveAClearErrorAndChangeNothing) {
  // The limits are passed by the smallest step: 1025 characters for a name, 64 * 1024 + 1 for a
  // keyword, kMaximumItems + 1 for the list. In the case without a kind one good item stands
  // beside two bad ones, and the whole file is still refused.
  const struct {
    const char* name;
    QByteArray contents;
    ConfigurationImportError::Kind kind;
  } cases[] = {
      {"unknown key", R"({"name":"x","colour":"red"})", ConfigurationImportError::Kind::malformed},
      {"wrong type", R"({"name":"x","channels":"none"})", ConfigurationImportError::Kind::malformed},
      {"not json", "name = x", ConfigurationImportError::Kind::malformed},
      {"empty", "", ConfigurationImportError::Kind::empty},
      {"blank", " \n ", ConfigurationImportError::Kind::empty},
      {"a channel's name over the name bound",
       R"({"name":"x","channels":[{"name":")" + QByteArray(1025, 'n') + R"(","group":{}}]})",
       ConfigurationImportError::Kind::malformed},
      {"a keyword over the text bound",
       R"({"name":"x","keywords":[{"text":")" + QByteArray(64 * 1024 + 1, 'k') + R"("}]})",
       ConfigurationImportError::Kind::malformed},
      {"a list where an item belongs", R"({"channels":[[[[{"name":"deep","channel":{}}]]]]})",
       ConfigurationImportError::Kind::malformed},
      {"an empty list where an item belongs", R"({"channels":[[]]})", ConfigurationImportError::Kind::malformed},
      {"items without a kind", R"({"channels":[{"channel":{}},{"name":"x"},{}]})",
       ConfigurationImportError::Kind::itemsWithoutKind},
      {"more items than a configuration holds", manyChannels(ConfigurationLimits::kMaximumItems + 1),
       ConfigurationImportError::Kind::tooManyItems},
  };
  // Taken once before the loop, so the comparison at the end covers the whole run of bad files.
  const auto configurations = controller->configurations();
  const auto active = controller->configuration();
  for (const auto& c : cases) {
    const auto path = writeFile(QStringLiteral("bad.qvconfig"), c.contents);
    const auto result = controller->importConfiguration(path);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().kind, c.kind) << c.name;
    EXPECT_FALSE(result.error().description().isEmpty());
  }
  // One message for all of them, with the number.
  const auto kindless = controller->importConfiguration(R"({"channels":[{},{},{}]})", std::nullopt);
  ASSERT_FALSE(kindless.has_value());
  EXPECT_EQ(kindless.error().description(),
            "The file is not a valid session configuration: 3 of its items are neither a channel nor a group.");
  const auto tooMany = controller->importConfiguration(manyChannels(ConfigurationLimits::kMaximumItems + 1), std::nullopt);
  ASSERT_FALSE(tooMany.has_value());
  EXPECT_EQ(tooMany.error().description(), ConfigurationLimits::tooManyItemsText(ConfigurationLimits::kMaximumItems + 1));

  // Nothing was written under this name. A file that cannot be read has its own kind, apart from
  // one that is empty.
  const auto missing = controller->importConfiguration(harness.dir.filePath(QStringLiteral("missing.qvconfig")));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, ConfigurationImportError::Kind::fileRead);

  // An accepted import is stored late, so comparing at once would pass even if a bad file had been
  // let through.
  test::spinEventLoop(50ms);
  EXPECT_EQ(controller->configurations(), configurations);
  EXPECT_EQ(controller->configuration(), active);
}


// As many items as a configuration holds import whole, as one change of the configuration.
TEST_F(ConfigurationImportTest, AConfigurationAtTheLimitImportsInOneChange) {
  // Attached before the import, so that a change made early in it is counted too.
  QSignalSpy changes(controller.get(), &DataController::configurationChanged);
  // The limit itself is allowed: kMaximumItems passes here, while one more is refused as
  // tooManyItems.
  ASSERT_TRUE(controller->importConfiguration(manyChannels(ConfigurationLimits::kMaximumItems), std::nullopt));
  ASSERT_TRUE(test::waitUntil([&] { return controller->configuration().channels().size() == ConfigurationLimits::kMaximumItems; }));
  // Keeps the loop running after the items have arrived, so that a second, later change would be
  // counted as well.
  test::spinEventLoop(200ms);
  EXPECT_EQ(changes.size(), 1);
}

}  // namespace
}  // namespace quorvel
