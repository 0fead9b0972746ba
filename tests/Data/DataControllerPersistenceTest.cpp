/*
 * Checks how a DataController keeps its state on disk: when it writes, what a restart reads back,
 * which unreadable bytes it preserves and which file modes result. Tests seed files through a
 * ControllerHarness or let a controller write them, change state through setters, and then look at
 * the stored bytes or at a second controller. Calling make() again on the same harness acts as a
 * restart, since both controllers use the same temporary directory. Time passes either in the real
 * event loop, through waitUntil and spinEventLoop, or on a ManualMainThreadClock, which has to be
 * in harness.clock before make().
 */
#include "DataTestSupport.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Data/ApiSettings.h"
#include "DocumentSchema/DocumentMigration.h"
#include "DocumentSchema/MessageCodec.h"
#include "DocumentSchema/PlatformConversions.h"
#include "Model/ConfigurationConversion.h"
#include "Model/SettingsConversion.h"
#include "support/LogCapture.h"
#include "support/ManualMainThreadClock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::ControllerHarness;

// Draws a fresh UUID on each call, so a test that needs the id later has to keep the returned
// channel. The source is filled in only when deviceID is given; that lets the round trip cover a
// channel with a device (Alpha) and one left with its default source (Bravo).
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
  // The 50 ms debounce is far shorter than the 400 ms spin below, which also outlasts the
  // harness's 100 ms device settling, so a save set off by start-up would have time to show.
  auto controller = harness.make(50ms);
  QSignalSpy saved(controller.get(), &DataController::dataSaved);

  ASSERT_EQ(controller->configurations().size(), 1);
  EXPECT_EQ(controller->configuration().name(), QStringLiteral("New Configuration"));
  EXPECT_EQ(controller->configurations().first(), controller->configuration());

  // Start-up runs its queued tasks and the first device handling; none of that saves.
  test::spinEventLoop(400ms);
  EXPECT_EQ(saved.count(), 0);
  EXPECT_FALSE(harness.storedBytes().has_value());

  // The counterpart to the silence above: one real change does reach the spy and the store, so the
  // zero count was not just a spy that hears nothing.
  controller->setTranslationEnable(true);
  ASSERT_TRUE(test::waitUntil([&] { return saved.count() == 1; }));
  EXPECT_TRUE(harness.storedBytes().has_value());
}

TEST(DataControllerPersistence, DocumentRoundTripsThroughSaveAndLoad) {
  ControllerHarness harness;
  // These two outlive the block below, whose end destroys the first controller, so the second one
  // can get its state from disk alone.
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
    // A group holds the ids of its members, not the channels themselves, so alpha and bravo are
    // passed beside it in setChannels. That makes three items, the number expected in the legacy
    // list below.
    group.channels = {alpha.id, bravo.id};
    second.setChannels({alpha, bravo, group});
    Keyword keyword;
    keyword.text = QStringLiteral("fire");
    second.setKeywords({keyword});
    activeID = second.id();

    // The controller does not know this id yet, so the configuration joins the one made at
    // start-up and becomes the active one. Hence two configurations are expected after the reload.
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
    // Writes at once instead of waiting out the harness's 100 ms debounce, so the document is on
    // disk before the block ends.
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
  // Comparing the encoded bytes catches a field that was written but not read back, even if no
  // check above names it, such as the keyword or the group.
  EXPECT_EQ(MessageCodec::encodeBinary(again).value(), MessageCodec::encodeBinary(written).value());
}

TEST(DataControllerPersistence, ActiveIdIsWrittenUpperCaseAndReadInAnyCase) {
  ControllerHarness harness;
  auto document = makeDefaultDocument();
  // Comes after the configuration that makeDefaultDocument brings along, so finding Second active
  // shows that the id was matched and not that the first entry was taken.
  auto* second = document.add_saved_configurations();
  *second = makeDefaultConfiguration();
  second->set_name("Second");
  const auto secondID = *foundationUUID(second->id());
  document.mutable_active_configuration()->set_string(UuidRawValue::toStdString(secondID).c_str());
  // The id goes into the store in lower case on purpose. The controller has to match it all the
  // same, and upper-casing the same string gives the form that makeDocument must write.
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
  // Declared before the controller, whose services carry a pointer to it, so that the controller
  // is destroyed first.
  test::ManualMainThreadClock clock;
  harness.clock = &clock;
  auto controller = harness.make(150ms);
  QSignalSpy saved(controller.get(), &DataController::dataSaved);
  // The changes fall at 0, 100, 200, 300 and 400 ms and the loop ends at 500 ms. With a 150 ms
  // debounce the write is due at 550 ms: still pending at 549, started one step later. The
  // harness's default maximum wait of 5000 ms stays out of reach.
  for (int i = 1; i <= 5; ++i) {
    controller->setAutoClearOptions({true, double(i), true});
    clock.advanceBy(100ms);
  }
  // Each change started the debounce over: nothing is written until it has passed after the last.
  clock.advanceBy(49ms);
  EXPECT_TRUE(controller->isSavePending());
  clock.advanceBy(1ms);
  EXPECT_FALSE(controller->isSavePending());
  // The manual clock only moves the timer. The signal may arrive only once the real event loop has
  // run, hence the wait.
  ASSERT_TRUE(test::waitUntil([&] { return saved.count() == 1; }));
  // An hour on the manual clock would set off a debounce or maximum-wait timer left running after
  // the save.
  clock.advanceBy(1h);
  test::spinEventLoop(100ms);  // a second write, were one started, would be under way
  EXPECT_EQ(saved.count(), 1);
  auto stored = loadStoredDocument(std::string_view(harness.storedBytes()->constData(), harness.storedBytes()->size()));
  // The one write carries the state after the last change (i = 5), not the state that started the
  // debounce.
  EXPECT_EQ(stored.document.auto_clear().duration(), 5.0);
}

TEST(DataControllerPersistence, CorruptDocumentKeepsItsBytesUntilADeliberateSave) {
  ControllerHarness harness;
  const QByteArray corrupt = QByteArrayLiteral("\xff\xff\xff\xff not a document");
  harness.settings()->setValue(QStringLiteral("persistedData"), corrupt);

  auto controller = harness.make(50ms);
  // After a failed decode the controller stands as on a first launch. That substitute must not be
  // saved over the stored bytes on its own, which the spin of six debounce periods gives it the
  // chance to do.
  EXPECT_EQ(controller->configurations().size(), 1);
  EXPECT_EQ(controller->configuration().name(), QStringLiteral("New Configuration"));
  test::spinEventLoop(300ms);
  EXPECT_EQ(harness.storedBytes(), corrupt);

  controller->setLanguageMode(LanguageMode::pirate);
  // Compares bytes instead of counting signals, because the point is the moment when the old
  // content is replaced; the decode below then shows that a whole document took its place.
  ASSERT_TRUE(test::waitUntil([&] { return harness.storedBytes() != corrupt; }));
  const auto bytes = *harness.storedBytes();
  EXPECT_TRUE(MessageCodec::decodeBinary<QVDocument>(bytes).has_value());
}

// QFile::permissions also reports the ReadUser, WriteUser and ExeUser bits for the current user. A
// file of mode 0600 would therefore not equal kOwnerOnly unless those bits are masked off first.
constexpr auto kModeMask = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Whatever cannot be decoded is copied aside before anything could replace it, and a quit
// without changes leaves it where it was.
TEST(DataControllerPersistence, UnreadableDocumentIsKeptAsideAndSurvivesAQuitWithoutChanges) {
  // Lets the truncated case start as a real document and break off three bytes before its end,
  // unlike the others, which are wrong from the start.
  auto valid = QByteArray::fromStdString(MessageCodec::encodeBinary(makeDefaultDocument()).value());
  const struct {
    const char* name;
    QByteArray bytes;
    // True puts the bytes into the document file, false under the persistedData key of the
    // settings. The expectations are the same for both places.
    bool inDocumentFile;
  } cases[] = {
      {"garbage", QByteArrayLiteral("\xff\xff\xff\xff not a document"), true},
      {"truncated", valid.left(valid.size() - 3), true},
      {"plain text", QByteArrayLiteral("channels = Alpha, Bravo\n"), true},
      {"garbage in the older settings copy", QByteArrayLiteral("\x0a\xff\xff\xff\xff\x0f"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so the count of copies set aside starts from zero.
    ControllerHarness harness;
    if (c.inDocumentFile) {
      QFile file(harness.documentPath());
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.bytes);
    } else {
      harness.settings()->setValue(QStringLiteral("persistedData"), c.bytes);
    }
    // The copy is named by the day it was made, which may turn while it is made.
    const QString dayBefore = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd"));
    {
      auto controller = harness.make(50ms);
      EXPECT_EQ(controller->configuration().name(), QStringLiteral("New Configuration"));
      test::spinEventLoop(200ms);
      // Shutdown writes pending changes at once, but here nothing was changed, so it has to leave
      // the unreadable bytes alone.
      controller->prepareForShutdown();
    }
    EXPECT_EQ(harness.storedBytes(), c.bytes);

    const auto aside = QDir(harness.dir.path())
                           .entryInfoList({QStringLiteral("Quorvel.persistedData.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile copy(aside.first().filePath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), c.bytes);
    EXPECT_EQ(copy.permissions() & kModeMask, kOwnerOnly);
    const QString dayAfter = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(aside.first().fileName().contains(dayBefore) || aside.first().fileName().contains(dayAfter))
        << aside.first().fileName().toStdString();

    // A deliberate change replaces it; the copy stays.
    auto controller = harness.make(50ms);
    controller->setLanguageMode(LanguageMode::pirate);
    ASSERT_TRUE(test::waitUntil([&] { return harness.storedBytes() != c.bytes; }));
    EXPECT_TRUE(MessageCodec::decodeBinary<QVDocument>(*harness.storedBytes()).has_value());
    // One copy of the same bytes however often it is started.
    EXPECT_EQ(QDir(harness.dir.path()).entryList({QStringLiteral("Quorvel.persistedData.unreadable-*")}).size(), 1);
  }
}

// Changes that never pause for the debounce are still saved, the maximum wait after the
// first of them.
TEST(DataControllerPersistence, SteadyStreamOfChangesIsSavedWithinTheMaximumWait) {
  ControllerHarness harness;
  test::ManualMainThreadClock clock;
  harness.clock = &clock;
  // The changes come at 0, 100, and so on up to 500 ms, each starting the 300 ms debounce over, so
  // the debounce alone would fire at 800 ms. The maximum wait counts from the first change and has
  // to fire at 600 ms.
  auto controller = harness.make(300ms, 600ms);
  QSignalSpy saved(controller.get(), &DataController::dataSaved);
  // A change every 100 ms never lets the debounce pass; the sixth comes just before the
  // maximum wait after the first.
  for (int i = 1; i <= 6; ++i) {
    controller->setAutoClearOptions({true, double(i), true});
    // Five steps of 100 ms and one of 99 ms stop at 599 ms, one short of the maximum wait.
    clock.advanceBy(i < 6 ? 100ms : 99ms);
  }
  EXPECT_TRUE(controller->isSavePending());
  clock.advanceBy(1ms);
  EXPECT_FALSE(controller->isSavePending());
  ASSERT_TRUE(test::waitUntil([&] { return saved.count() == 1; }));
  const auto stored = MessageCodec::decodeBinary<QVDocument>(*harness.storedBytes());
  ASSERT_TRUE(stored.has_value());
  // The save holds the newest value at the time it starts (i = 6), although the first change set
  // its time limit.
  EXPECT_EQ(stored->auto_clear().duration(), 6.0);
}

// A save that cannot write says so (log, signal) and touches the mode of nothing but the
// settings file.
TEST(DataControllerPersistence, FailedSaveIsReportedAndChangesNoOtherMode) {
  ControllerHarness harness;
  // A directory stands where each file belongs, so opening the file for writing fails. This also
  // holds for root, whom a read-only mode would not stop.
  ASSERT_TRUE(QDir().mkpath(harness.documentPath()));
  ASSERT_TRUE(QDir().mkpath(harness.settingsPath()));
  // One value serves for both paths: the two directories were made in the same way by the same
  // process, so they start with the same mode.
  const auto modeBefore = QFile::permissions(harness.documentPath());
  test::LogCapture log("Data Controller");
  auto controller = harness.make(50ms);
  QSignalSpy failed(controller.get(), &DataController::saveFailed);
  QSignalSpy saved(controller.get(), &DataController::dataSaved);

  controller->setTranslationEnable(true);
  ASSERT_TRUE(test::waitUntil([&] { return failed.count() == 1; }));
  EXPECT_TRUE(failed.at(0).at(0).toString().contains(harness.documentPath())) << failed.at(0).at(0).toString().toStdString();
  EXPECT_FALSE(log.entriesContaining("Error saving data.").empty());
  // A failed write must not count as saved, or the attempt at shutdown below would find nothing to
  // do.
  EXPECT_TRUE(controller->hasUnsavedChanges());

  controller->setApiPort(8080);
  // No waiting here: the API port goes to the settings file within the setter, not through the
  // debounced document save, so the second failure is already there.
  ASSERT_EQ(failed.count(), 2);
  EXPECT_TRUE(failed.at(1).at(0).toString().contains(harness.settingsPath()));

  controller->prepareForShutdown();  // tries again, and fails again
  EXPECT_EQ(failed.count(), 3);
  EXPECT_EQ(saved.count(), 0);
  EXPECT_EQ(QFile::permissions(harness.documentPath()), modeBefore);
  EXPECT_EQ(QFile::permissions(harness.settingsPath()), modeBefore);
}

// The document lives beside the settings; an older settings copy is read, then moved out by
// the first save.
TEST(DataControllerPersistence, OlderSettingsCopyMovesToTheDocumentFileAtTheFirstSave) {
  ControllerHarness harness;
  auto document = makeDefaultDocument();
  document.mutable_saved_configurations(0)->set_name("From the settings");
  harness.settings()->setValue(QStringLiteral("persistedData"),
                               QByteArray::fromStdString(MessageCodec::encodeBinary(document).value()));
  auto controller = harness.make(50ms);
  EXPECT_EQ(controller->configuration().name(), QStringLiteral("From the settings"));
  controller->setLanguageMode(LanguageMode::yoda);
  // Attached after the change, yet it misses nothing: the save waits for the debounce, and the
  // event loop does not run before waitUntil.
  QSignalSpy saved(controller.get(), &DataController::dataSaved);
  ASSERT_TRUE(test::waitUntil([&] { return saved.count() == 1; }));
  // The first save also removes the old key, so that a later start has only one copy to read.
  EXPECT_FALSE(harness.settings()->contains(QStringLiteral("persistedData")));
  QFile file(harness.documentPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto stored = MessageCodec::decodeBinary<QVDocument>(file.readAll());
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->saved_configurations(0).name(), "From the settings");
  EXPECT_EQ(file.permissions() & kModeMask, kOwnerOnly);
}

TEST(DataControllerPersistence, ShutdownSavesAtOnceAndStopsChannelsWithinTheBound) {
  ControllerHarness harness;
  // Neither the one-hour debounce nor the default maximum wait of five seconds can reasonably pass
  // before the check, so a stored document has to come from prepareForShutdown.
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
  // The fake speech manager records the deadline it was given; the network one only counts. The
  // deadline has to lie after the start of the shutdown, so that the channels get some time to
  // stop.
  ASSERT_TRUE(harness.managers->stopDeadline.has_value());
  EXPECT_GT(*harness.managers->stopDeadline, before);
}

// A settings file left readable by others (an older version, a copy) is closed at start-up,
// before anything is written.
TEST(DataControllerPersistence, SettingsFilesAreOwnerOnlyFromStartUp) {
  ControllerHarness harness;
  for (const auto& path : {harness.settingsPath(), harness.documentPath()}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Sets mode 0644. No setter or save follows, so only the start of the controller can bring it
    // to 0600.
    QFile::setPermissions(path, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  }
  auto controller = harness.make();
  EXPECT_EQ(QFile::permissions(harness.settingsPath()) & kModeMask, kOwnerOnly);
  EXPECT_EQ(QFile::permissions(harness.documentPath()) & kModeMask, kOwnerOnly);
}

TEST(DataControllerPersistence, SettingsFileIsOwnerOnlyAfterEveryWrite) {
  ControllerHarness harness;
  auto controller = harness.make();
  // Writes the document although nothing was changed; the mode check below needs the file to
  // exist.
  controller->save(true);
  EXPECT_EQ(QFile::permissions(harness.documentPath()) & kModeMask, kOwnerOnly);
  controller->setApiEnabled(true);
  EXPECT_EQ(QFile::permissions(harness.settingsPath()) & kModeMask, kOwnerOnly);

  // Loosens the modes while the controller is running, so the next writes have to restore them and
  // cannot rely on what start-up or an earlier write did.
  for (const auto& path : {harness.settingsPath(), harness.documentPath()}) {
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther);
  }
  controller->setApiPort(8080);
  controller->save(true);
  EXPECT_EQ(QFile::permissions(harness.settingsPath()) & kModeMask, kOwnerOnly);
  EXPECT_EQ(QFile::permissions(harness.documentPath()) & kModeMask, kOwnerOnly);
}

// A value outside the range is replaced by the default, not moved to the nearest limit: 65535 is
// kept, but 65536 gives 24480. Text that is not a number and a zero are treated the same way.
TEST(DataControllerPersistence, StoredApiPortOutsideTheRangeIsTheDefault) {
  const struct {
    // An invalid QVariant means that the key is left out of the settings altogether.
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
  // Out of range as well, so that the same load shows how a network port is limited.
  document.mutable_network_settings()->set_port(70000);
  harness.settings()->setValue(QStringLiteral("persistedData"),
                               QByteArray::fromStdString(MessageCodec::encodeBinary(document).value()));
  auto controller = harness.make();
  ASSERT_EQ(controller->configurations().size(), 1);
  // The name tells this path from a first launch or an unreadable document, both of which give New
  // Configuration.
  EXPECT_EQ(controller->configuration().name(), QStringLiteral("Default"));
  ASSERT_EQ(controller->configuration().channels().size(), 1);
  EXPECT_EQ(controller->configuration().channels().first().name(), QStringLiteral("Legacy"));
  // Unlike the API port, which falls back to its default, a network port above the range is
  // lowered to the limit: 70000 becomes 65535.
  EXPECT_EQ(controller->networkSettings().port, 65535);
}


// A settings file that is not text (random bytes) would be rewritten with replacement
// characters at the first settings write: its bytes are copied aside first, owner-only.
TEST(DataControllerPersistence, SettingsThatAreNotTextAreKeptAsideBeforeTheyAreRewritten) {
  ControllerHarness harness;
  QByteArray random(4096, Qt::Uninitialized);
  // The bytes look random but are the same in each run: i = 0 gives 13, and i = 1 gives 7932 % 251
  // = 151. The copy can therefore be compared byte for byte.
  for (int i = 0; i < random.size(); ++i) random[i] = char((i * 7919 + 13) % 251);
  // The section header makes the start look like a settings file, while 0xff and 0xfe cannot occur
  // in UTF-8 text.
  random.prepend("[General]\nkey\xff\xfe=\x80\x81\n");
  {
    QFile file(harness.settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(random);
  }
  {
    auto controller = harness.make();
    controller->setApiPort(8081);  // a settings write
  }
  const auto aside = QDir(harness.dir.path()).entryInfoList({QStringLiteral("Quorvel.conf.unreadable-*")}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  QFile copy(aside.first().filePath());
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), random);
  EXPECT_EQ(copy.permissions() & kModeMask, kOwnerOnly);

  // Started again with settings it wrote itself (text): no second copy.
  auto again = harness.make();
  EXPECT_EQ(QDir(harness.dir.path()).entryList({QStringLiteral("Quorvel.conf.unreadable-*")}).size(), 1);
}

// A document kept elsewhere and linked in is saved through the link; what an interrupted
// save left beside it is gone after the next start.
TEST(DataControllerPersistence, ALinkedDocumentIsSavedThroughItsLinkAndLeftoversGoAtStart) {
  ControllerHarness harness;
  QTemporaryDir dotfiles;
  const QString real = dotfiles.filePath(QStringLiteral("Quorvel.persistedData"));
  {
    // Lets a controller write the document first, so that the file moved and linked below is a
    // genuine one.
    auto controller = harness.make();
    controller->setConfiguration(SessionConfiguration(QUuid::createUuid(), QStringLiteral("Linked"), {}, {}, {}));
    controller->save(true);
  }
  // The document moves to the other directory and a link takes its place, so the controller still
  // opens the same path.
  ASSERT_TRUE(QFile::rename(harness.documentPath(), real));
  ASSERT_TRUE(QFile::link(real, harness.documentPath()));
  // Lies beside the real file, not beside the link, so start-up has to follow the link to find and
  // remove it.
  const QString leftover = real + QStringLiteral(".saving-Ab12Cd");
  {
    QFile file(leftover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100000, 'x'));
  }

  auto controller = harness.make();
  EXPECT_EQ(controller->configuration().name(), QStringLiteral("Linked"));
  EXPECT_FALSE(QFileInfo::exists(leftover));
  controller->setLanguageMode(LanguageMode::pirate);
  controller->save(true);
  // A save that renamed a new file over documentPath would have put a plain file in place of the
  // link and left the real document with its old content. Both are checked, here and by decoding
  // the real file.
  EXPECT_TRUE(QFileInfo(harness.documentPath()).isSymLink());
  QFile file(real);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto stored = MessageCodec::decodeBinary<QVDocument>(file.readAll());
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->language_mode(), makeLanguageModeMessage(LanguageMode::pirate));
}

}  // namespace
}  // namespace quorvel
