#include "DataTestSupport.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Data/ApiSettings.h"
#include "DocumentSchema/DocumentMigration.h"
#include "DocumentSchema/MessageCodec.h"
#include "DocumentSchema/PlatformConversions.h"
#include "Model/ConfigurationConversion.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::ControllerHarness;

CommunicationChannel localChannel(const QString& name, const QString& deviceID = {}) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  if (!deviceID.isEmpty()) {
    LocalAudioSource source;
    source.device = AudioDeviceDescriptor{deviceID, name + QStringLiteral(" Mic"), QStringLiteral("Acme"), {}, {}};
    source.channel = AudioChannelDescriptor(0, std::nullopt, 0);
    channel.source = source;
  }
  return channel;
}

TEST(DataControllerPersistence, FirstLaunchHasOneNewConfigurationAndWritesNothing) {
  ControllerHarness harness;
  auto controller = harness.make(50ms);
  QSignalSpy saved(controller.get(), &DataController::dataSaved);

  ASSERT_EQ(controller->configurations().size(), 1);
  EXPECT_EQ(controller->configuration().name(), QStringLiteral("New Configuration"));
  EXPECT_EQ(controller->configurations().first(), controller->configuration());

  // Start-up runs its queued tasks and the first device handling; none of that saves.
  test::spinEventLoop(400ms);
  EXPECT_EQ(saved.count(), 0);
  EXPECT_FALSE(harness.storedBytes().has_value());

  controller->setTranslationEnable(true);
  ASSERT_TRUE(test::waitUntil([&] { return saved.count() == 1; }));
  EXPECT_TRUE(harness.storedBytes().has_value());
}

TEST(DataControllerPersistence, DocumentRoundTripsThroughSaveAndLoad) {
  ControllerHarness harness;
  QVDocument written;
  QUuid activeID;
  {
    auto controller = harness.make();
    SessionConfiguration second;
    second.setName(QStringLiteral("Night Shift"));
    auto alpha = localChannel(QStringLiteral("Alpha"), QStringLiteral("dev-1"));
    auto bravo = localChannel(QStringLiteral("Bravo"));
    CommunicationGroup group(QUuid::createUuid());
    group.name = QStringLiteral("Both");
    group.channels = {alpha.id, bravo.id};
    second.setChannels({alpha, bravo, group});
    Keyword keyword;
    keyword.text = QStringLiteral("fire");
    second.setKeywords({keyword});
    activeID = second.id();

    controller->setConfiguration(second);
    controller->setSpeechLocale(LocaleIdentifier{QStringLiteral("de_DE")});
    controller->setSpeechEngine(SpeechEngine::apple());
    controller->setAutoClearOptions({true, 12.5, false});
    controller->setTranslationEnable(true);
    controller->setTranslationLanguage(LanguageIdentifier{QStringLiteral("fr"), std::nullopt, QStringLiteral("CA")});
    controller->setNetworkSettings({true, QStringLiteral("Booth"), 25001, QStringLiteral("secret"), QStringLiteral("eth0")});
    controller->setOscServerConfiguration({true, 9100, true, false, QStringLiteral("lo")});
    OSCDestination destination;
    destination.name = QStringLiteral("Desk");
    destination.host = QStringLiteral("127.0.0.1");
    destination.port = 53000;
    destination.transport = OSCDestination::Transport::tcp;
    controller->setOscDestinations({destination});
    controller->setLanguageMode(LanguageMode::haiku);
    controller->save(true);
    written = controller->makeDocument();

    // The legacy item list mirrors the active configuration.
    ASSERT_EQ(written.channels_size(), 3);
    EXPECT_EQ(written.channels(0).id().string(), UuidRawValue::toStdString(alpha.id));
  }

  auto reloaded = harness.make();
  EXPECT_EQ(reloaded->configuration().id(), activeID);
  EXPECT_EQ(reloaded->configurations().size(), 2);
  EXPECT_EQ(reloaded->speechLocale(), LocaleIdentifier{QStringLiteral("de_DE")});
  EXPECT_EQ(reloaded->speechEngine(), SpeechEngine::apple());
  EXPECT_EQ(reloaded->autoClearOptions(), (AutoClearOptions{true, 12.5, false}));
  EXPECT_TRUE(reloaded->translationEnable());
  EXPECT_EQ(reloaded->networkSettings().broadcastName, QStringLiteral("Booth"));
  EXPECT_EQ(reloaded->oscServerConfiguration(), (OSCServerConfiguration{true, 9100, true, false, QStringLiteral("lo")}));
  ASSERT_EQ(reloaded->oscDestinations().size(), 1);
  EXPECT_EQ(reloaded->oscDestinations().first().transport, OSCDestination::Transport::tcp);
  EXPECT_EQ(reloaded->languageMode(), LanguageMode::haiku);
  const auto again = reloaded->makeDocument();
  EXPECT_EQ(MessageCodec::encodeBinary(again).value(), MessageCodec::encodeBinary(written).value());
}

TEST(DataControllerPersistence, ActiveIdIsWrittenUpperCaseAndReadInAnyCase) {
  ControllerHarness harness;
  auto document = makeDefaultDocument();
  auto* second = document.add_saved_configurations();
  *second = makeDefaultConfiguration();
  second->set_name("Second");
  const auto secondID = *foundationUUID(second->id());
  document.mutable_active_configuration()->set_string(UuidRawValue::toStdString(secondID).c_str());
  auto lower = QString::fromStdString(document.active_configuration().string()).toLower();
  document.mutable_active_configuration()->set_string(lower.toStdString());
  harness.settings()->setValue(QStringLiteral("persistedData"),
                               QByteArray::fromStdString(MessageCodec::encodeBinary(document).value()));

  auto controller = harness.make();
  EXPECT_EQ(controller->configuration().name(), QStringLiteral("Second"));
  const auto written = controller->makeDocument().active_configuration().string();
  EXPECT_EQ(QString::fromStdString(written), lower.toUpper());
}

TEST(DataControllerPersistence, BurstOfChangesWritesOnce) {
  ControllerHarness harness;
  auto controller = harness.make(150ms);
  QSignalSpy saved(controller.get(), &DataController::dataSaved);
  for (int i = 1; i <= 5; ++i) {
    controller->setAutoClearOptions({true, double(i), true});
    test::spinEventLoop(20ms);
  }
  EXPECT_EQ(saved.count(), 0);
  ASSERT_TRUE(test::waitUntil([&] { return saved.count() == 1; }));
  test::spinEventLoop(300ms);
  EXPECT_EQ(saved.count(), 1);
  auto stored = loadStoredDocument(std::string_view(harness.storedBytes()->constData(), harness.storedBytes()->size()));
  EXPECT_EQ(stored.document.auto_clear().duration(), 5.0);
}

TEST(DataControllerPersistence, CorruptDocumentKeepsItsBytesUntilADeliberateSave) {
  ControllerHarness harness;
  const QByteArray corrupt("\xff\xff\xff\xff not a document", 24);
  harness.settings()->setValue(QStringLiteral("persistedData"), corrupt);

  auto controller = harness.make(50ms);
  EXPECT_EQ(controller->configurations().size(), 1);
  EXPECT_EQ(controller->configuration().name(), QStringLiteral("New Configuration"));
  test::spinEventLoop(300ms);
  EXPECT_EQ(harness.storedBytes(), corrupt);

  controller->setLanguageMode(LanguageMode::pirate);
  ASSERT_TRUE(test::waitUntil([&] { return harness.storedBytes() != corrupt; }));
  const auto bytes = *harness.storedBytes();
  EXPECT_TRUE(MessageCodec::decodeBinary<QVDocument>(bytes).has_value());
}

TEST(DataControllerPersistence, ShutdownSavesAtOnceAndStopsChannelsWithinTheBound) {
  ControllerHarness harness;
  auto controller = harness.make(std::chrono::hours(1));
  controller->setNetworkSettings({true, QStringLiteral("Stage"), 25000, {}, {}});
  ASSERT_TRUE(controller->isSavePending());
  EXPECT_FALSE(harness.storedBytes().has_value());

  const auto before = std::chrono::steady_clock::now();
  controller->prepareForShutdown();

  const auto stored = harness.storedBytes();
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(MessageCodec::decodeBinary<QVDocument>(*stored)->network_settings().enabled());
  EXPECT_EQ(harness.managers->speechStops, 1);
  EXPECT_EQ(harness.managers->networkStops, 1);
  ASSERT_TRUE(harness.managers->stopDeadline.has_value());
  EXPECT_GT(*harness.managers->stopDeadline, before);
}

TEST(DataControllerPersistence, SettingsFileIsOwnerOnlyAfterEveryWrite) {
  ControllerHarness harness;
  auto controller = harness.make();
  controller->save(true);
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const auto mask = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                    QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                    QFileDevice::WriteOther | QFileDevice::ExeOther;
  EXPECT_EQ(QFile::permissions(harness.settingsPath()) & mask, ownerOnly);

  QFile::setPermissions(harness.settingsPath(), QFile::permissions(harness.settingsPath()) | QFileDevice::ReadOther);
  controller->setApiPort(8080);
  EXPECT_EQ(QFile::permissions(harness.settingsPath()) & mask, ownerOnly);
}

TEST(DataControllerPersistence, StoredApiPortOutsideTheRangeIsTheDefault) {
  const struct {
    QVariant stored;
    int expected;
  } cases[] = {
      {QVariant(), 24480},          {QVariant(0), 24480},     {QVariant(-5), 24480},
      {QVariant(70000), 24480},     {QVariant(65536), 24480}, {QVariant(QStringLiteral("abc")), 24480},
      {QVariant(65535), 65535},     {QVariant(8080), 8080},
  };
  for (const auto& c : cases) {
    ControllerHarness harness;
    if (c.stored.isValid()) harness.settings()->setValue(ApiSettings::kPortKey, c.stored);
    auto controller = harness.make();
    EXPECT_EQ(controller->apiPort(), c.expected) << c.stored.toString().toStdString();
  }
}

TEST(DataControllerPersistence, LegacyDocumentWithoutConfigurationsGetsDefaultFromItsChannels) {
  ControllerHarness harness;
  QVDocument document;
  *document.add_channels() = makeItemMessage(localChannel(QStringLiteral("Legacy")));
  document.mutable_network_settings()->set_port(70000);
  harness.settings()->setValue(QStringLiteral("persistedData"),
                               QByteArray::fromStdString(MessageCodec::encodeBinary(document).value()));
  auto controller = harness.make();
  ASSERT_EQ(controller->configurations().size(), 1);
  EXPECT_EQ(controller->configuration().name(), QStringLiteral("Default"));
  ASSERT_EQ(controller->configuration().channels().size(), 1);
  EXPECT_EQ(controller->configuration().channels().first().name(), QStringLiteral("Legacy"));
  EXPECT_EQ(controller->networkSettings().port, 65535);
}

}  // namespace
}  // namespace quorvel
