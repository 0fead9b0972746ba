/*
 * Drives a DataController through a harness whose device watch, permissions, managers and quit
 * flag the tests set or read. Most tests put channels into the active configuration, trigger one
 * change and then compare the configuration, the saved list, the transcript or what the harness
 * recorded. Device and speech handling can run later than the call that causes it, so those tests
 * wait on a condition, spin the event loop or move a manual clock. Access status mapping and
 * locale ordering are checked as plain functions, without a controller.
 */
#include "DataTestSupport.h"

#include "Data/LocaleOrdering.h"
#include "support/ManualMainThreadClock.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Apart from identifier and name the descriptor is fixed, so two devices with one name and two
// identifiers stand for the same device come back under a new identifier.
AudioDeviceDescriptor device(const QString& id, const QString& name) {
  return AudioDeviceDescriptor{id, name, QStringLiteral("Acme"), {AudioChannelDescriptor(0, std::nullopt, 0)}, {}};
}

// Without a device the channel still has a LocalAudioSource, so it counts as local but names no
// device that could go missing.
CommunicationChannel channelOn(const QString& name, std::optional<AudioDeviceDescriptor> input) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  LocalAudioSource source;
  source.device = std::move(input);
  // Asks source.device, not `input`: an optional that was moved from still says it holds a value.
  if (source.device) source.channel = AudioChannelDescriptor(0, std::nullopt, 0);
  channel.source = source;
  return channel;
}

// The kind of source is what sends a channel to the network side instead of to speech, and it
// names no local device.
CommunicationChannel networkChannel(const QString& name) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  channel.source = NetworkChannelSource{};
  return channel;
}

// ---------------------------------------------------------------- configurations

TEST(DataControllerConfigurations, InPlaceEditReachesTheSavedListAndKeepsTheTranscript) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  auto channel = channelOn(QStringLiteral("Alpha"), std::nullopt);
  // Building the channel outside the lambda keeps its id at hand for the transcript entry below.
  controller->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels({channel}); });
  controller->transcript().addOrUpdateEntry(QDateTime::currentDateTimeUtc(), QStringLiteral("hi"), false, channel.id,
                                            TranscriptEntrySource::audio);

  controller->modifyConfiguration([](SessionConfiguration& c) {
    // `item` is a copy, so the new name reaches the configuration only through replaceItem.
    auto item = c.channels().first();
    item.channel()->name = QStringLiteral("Renamed");
    c.replaceItem(0, item);
  });
  // Still one entry: the edit replaced the saved configuration instead of adding a second one.
  ASSERT_EQ(controller->configurations().size(), 1);
  EXPECT_EQ(controller->configurations().first(), controller->configuration());
  EXPECT_EQ(controller->configurations().first().channels().first().name(), QStringLiteral("Renamed"));
  // The entry survives because the same configuration stays active; switching to another one
  // clears the transcript, as the next test shows.
  EXPECT_EQ(controller->transcript().entries().size(), 1);
  EXPECT_TRUE(controller->isSavePending());
}

TEST(DataControllerConfigurations, SwitchingToAnotherSavedConfigurationClearsTheTranscript) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  SessionConfiguration other;
  other.setName(QStringLiteral("Other"));
  // The other configuration is saved first, so that the switch below finds it in the list and has
  // nothing to add.
  controller->modifyConfigurations([&](QList<SessionConfiguration>& list) { list.append(other); });
  ASSERT_EQ(controller->configurations().size(), 2);
  controller->transcript().addOrUpdateEntry(QDateTime::currentDateTimeUtc(), QStringLiteral("hi"), false,
                                            QUuid::createUuid(), TranscriptEntrySource::audio);

  // Attached after the append, whose own signal would otherwise be counted.
  QSignalSpy listChanged(controller.get(), &DataController::configurationsChanged);
  controller->setConfiguration(other);
  EXPECT_EQ(controller->configuration().name(), QStringLiteral("Other"));
  EXPECT_TRUE(controller->transcript().entries().isEmpty());
  // The list already holds an equal entry, so a switch is no change of the list.
  EXPECT_EQ(listChanged.count(), 0);
}

TEST(DataControllerConfigurations, EqualAssignmentNotifiesNothingAndSavesNothing) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  QSignalSpy changed(controller.get(), &DataController::configurationChanged);
  QSignalSpy engineChanged(controller.get(), &DataController::speechEngineChanged);
  // Each setter is given the value it already has. The last check also relies on a new controller
  // having no save pending.
  controller->setConfiguration(controller->configuration());
  controller->setSpeechEngine(controller->speechEngine());
  controller->setAutoClearOptions(controller->autoClearOptions());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(engineChanged.count(), 0);
  EXPECT_FALSE(controller->isSavePending());
}

TEST(DataControllerConfigurations, RemovingTheActiveOneFromTheListPutsItBack) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  // Taken before the list is emptied, to compare with what is put back.
  const auto active = controller->configuration();
  // The active configuration has to be in the saved list, so an empty list ends up holding that
  // one entry.
  controller->setConfigurations({});
  ASSERT_EQ(controller->configurations().size(), 1);
  EXPECT_EQ(controller->configurations().first(), active);
}

TEST(DataControllerConfigurations, AutomationsFollowTheActiveConfiguration) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  QVAutomation automation;
  automation.set_name("Flash");
  controller->modifyConfiguration([&](SessionConfiguration& c) { c.setAutomations({automation}); });
  // Checked without a turn of the event loop: the automations are handed over within
  // modifyConfiguration.
  ASSERT_EQ(harness.automations.size(), 1);
  EXPECT_EQ(harness.automations.first().name(), "Flash");
}

// ---------------------------------------------------------------- speech hand-over

TEST(DataControllerSpeech, LocalChannelsGoToSpeechAndNetworkChannelsToNetwork) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  auto local = channelOn(QStringLiteral("Mic"), std::nullopt);
  auto remote = networkChannel(QStringLiteral("Remote"));
  CommunicationGroup group(QUuid::createUuid());
  // The group names both channels, so handing over its members as well would show up as a wrong
  // count below.
  group.channels = {local.id, remote.id};
  // The local channel comes last, after the network channel and the group, so it has to be picked
  // by its source and not by its place.
  controller->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels({remote, group, local}); });
  // The channels, the locale and the engine change one after another without a turn of the loop in
  // between, which makes them one hand-over.
  controller->setSpeechLocale(LocaleIdentifier{QStringLiteral("en_GB")});
  controller->setSpeechEngine(SpeechEngine::apple());

  // The hand-over is deferred. The emptiness check comes first because back() must not be called
  // on an empty container.
  ASSERT_TRUE(test::waitUntil([&] {
    return !harness.managers->speech.empty() && harness.managers->speech.back().engine == SpeechEngine::apple();
  }));
  const auto& last = harness.managers->speech.back();
  // The local channel arrives once, although it stands in the list and in the group too.
  ASSERT_EQ(last.channels.size(), 1);
  EXPECT_EQ(last.channels.first().id, local.id);
  EXPECT_EQ(last.locale, LocaleIdentifier{QStringLiteral("en_GB")});
  ASSERT_EQ(harness.managers->network.back().size(), 1);
  EXPECT_EQ(harness.managers->network.back().first().id, remote.id);
  // Several triggers in one turn of the event loop hand over once.
  EXPECT_EQ(harness.managers->speech.size(), 1u);
}

// ---------------------------------------------------------------- devices and access

TEST(DataControllerDevices, RegrantingAccessNeverAddsASecondWatch) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  // The watch begins when the controller is made, before access is ever asked about.
  EXPECT_EQ(harness.deviceWatch->watchCount(), 1);
  // Each round goes from denied (2) to authorized (3). If a regrant started a watch, the count
  // would be 4 after the three rounds.
  for (int i = 0; i < 3; ++i) {
    harness.permissions->input = 2;
    EXPECT_EQ(controller->updateInputAccessStatus(), AccessStatus::denied);
    harness.permissions->input = 3;
    EXPECT_EQ(controller->updateInputAccessStatus(), AccessStatus::authorized);
  }
  EXPECT_EQ(harness.deviceWatch->watchCount(), 1);
}

// Gives the identifier of the device a channel names, and an empty string both for a network
// channel and for a local one without a device. `index` must lie within the list and name a
// channel, not a group.
QString deviceOf(const DataController& controller, qsizetype index) {
  const auto* source = std::get_if<LocalAudioSource>(&controller.configuration().channels()[index].channel()->source);
  return source && source->device ? source->device->identifier : QString();
}

TEST(DataControllerDevices, NewerChangeCutsThePendingWaitShortAndTheNewestListWins) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  auto onMic = channelOn(QStringLiteral("Host"), device(QStringLiteral("usb-1"), QStringLiteral("Desk Mic")));
  auto noDevice = channelOn(QStringLiteral("Spare"), std::nullopt);
  auto remote = networkChannel(QStringLiteral("Remote"));
  // Only the first channel names a device, so it is the one that can be reported missing.
  controller->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels({onMic, noDevice, remote}); });

  // The start-up handling waits with the empty list; the microphone comes back under a new
  // identifier before it runs, so the older handling runs at once: nothing to re-link to,
  // and the channel is missing its device for now.
  harness.deviceWatch->change({device(QStringLiteral("usb-9"), QStringLiteral("Desk Mic"))});
  // No wait between the change and this check: the older handling has run by the time change()
  // returns.
  ASSERT_EQ(controller->unavailableDeviceChannels().size(), 1);
  EXPECT_EQ(controller->unavailableDeviceChannels().first().id, onMic.id);
  // The channel keeps its old device while that is missing, which is what lets the newer handling
  // find it again by name.
  EXPECT_EQ(deviceOf(*controller, 0), QStringLiteral("usb-1"));

  // The newer handling follows after the settling wait with the newer list.
  ASSERT_TRUE(test::waitUntil([&] { return controller->unavailableDeviceChannels().isEmpty(); }));
  // The identifier moved from usb-1 to usb-9 because both devices are called Desk Mic.
  EXPECT_EQ(deviceOf(*controller, 0), QStringLiteral("usb-9"));
}

// Until the device list is first read its emptiness says nothing: a channel whose device is
// there is never called unavailable at start-up (which would raise the unavailable-devices
// sheet), and one whose device is missing is, once the first read says so.
TEST(DataControllerDevices, NoChannelIsCalledUnavailableBeforeTheDeviceListIsRead) {
  // With usb-1 the identifier matches, which is enough although the device's name differs. With
  // usb-2 neither matches. With null the list is read and empty, which is an answer too.
  const struct {
    const char* firstRead;  // the one device of the first read; none when null
    bool unavailable;
  } cases[] = {{"usb-1", false}, {"usb-2", true}, {nullptr, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstRead ? c.firstRead : "no devices");
    test::ControllerHarness harness;
    test::ManualMainThreadClock clock;
    // The clock and the unread state have to be set before make(), which starts the device
    // handling.
    harness.clock = &clock;
    harness.deviceListReadAtStart = false;
    auto controller = harness.make();
    auto onMic = channelOn(QStringLiteral("Host"), device(QStringLiteral("usb-1"), QStringLiteral("Desk Mic")));
    controller->modifyConfiguration([&](SessionConfiguration& config) { config.setChannels({onMic}); });
    int calledUnavailable = 0;
    // Counts reports while they happen: a channel called unavailable for a moment and then cleared
    // would not show in the final state.
    QObject::connect(controller.get(), &DataController::unavailableDeviceChannelsChanged, controller.get(), [&] {
      if (!controller->unavailableDeviceChannels().isEmpty()) ++calledUnavailable;
    });
    clock.advanceBy(1h);  // past any settling wait begun at start-up
    EXPECT_EQ(calledUnavailable, 0) << "called unavailable before the list was read";

    // Set before the change, so that its handling already sees the list as read, even when the
    // list is empty.
    harness.deviceWatch->read = true;
    std::vector<AudioDeviceDescriptor> firstRead;
    if (c.firstRead) firstRead.push_back(device(QString::fromLatin1(c.firstRead), QStringLiteral("Other Mic")));
    harness.deviceWatch->change(firstRead);
    clock.advanceBy(1h);
    // Exactly one report, not one for each time the handling runs.
    EXPECT_EQ(calledUnavailable, c.unavailable ? 1 : 0);
    EXPECT_EQ(controller->unavailableDeviceChannels().size(), c.unavailable ? 1 : 0);
    // The device is called Other Mic, so usb-2 is no match by name and the channel is not linked
    // to it.
    EXPECT_EQ(deviceOf(*controller, 0), QStringLiteral("usb-1"));
  }
}

TEST(DataControllerDevices, NoDevicesListsEveryLocalChannelThatNamesOne) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  auto first = channelOn(QStringLiteral("A"), device(QStringLiteral("usb-1"), QStringLiteral("One")));
  auto second = channelOn(QStringLiteral("B"), device(QStringLiteral("usb-2"), QStringLiteral("Two")));
  auto noDevice = channelOn(QStringLiteral("C"), std::nullopt);
  // The order is A, C, R, B, so the channels that must be left out stand between the two that must
  // be listed.
  controller->modifyConfiguration([&](SessionConfiguration& c) {
    c.setChannels({first, noDevice, networkChannel(QStringLiteral("R")), second});
  });
  // Called directly instead of through the watch; the result is there on return, without a
  // settling wait.
  controller->updateChannelsForDeviceChange(std::vector<AudioDeviceDescriptor>{});
  ASSERT_EQ(controller->unavailableDeviceChannels().size(), 2);
  // The list keeps the order of the configuration: A, then B, with C and R skipped.
  EXPECT_EQ(controller->unavailableDeviceChannels()[0].name, QStringLiteral("A"));
  EXPECT_EQ(controller->unavailableDeviceChannels()[1].device.identifier, QStringLiteral("usb-2"));
}

TEST(DataControllerDevices, DeviceBackUnderANewIdentifierIsRelinked) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  auto onMic = channelOn(QStringLiteral("Host"), device(QStringLiteral("usb-1"), QStringLiteral("Desk Mic")));
  controller->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels({onMic}); });
  // Lets the start-up handling finish, so that the change below is the one thing being handled.
  test::spinEventLoop(150ms);

  // Same name, new identifier: the name is what ties it to the channel.
  const auto renamed = device(QStringLiteral("usb-7"), QStringLiteral("Desk Mic"));
  harness.deviceWatch->change({renamed});
  ASSERT_TRUE(test::waitUntil([&] { return deviceOf(*controller, 0) == QStringLiteral("usb-7"); }));
  EXPECT_TRUE(controller->unavailableDeviceChannels().isEmpty());
  // The new link is written to the saved list as well, not just to the active configuration.
  EXPECT_EQ(controller->configurations().first(), controller->configuration());
}

// Once a quit is asked for, a device change changes nothing: with thousands of channels its
// handling would hold the quit for seconds, and the channels stop anyway.
TEST(DataControllerDevices, ADeviceChangeAfterAQuitWasAskedForIsLeftAlone) {
  test::ControllerHarness harness;
  test::ManualMainThreadClock clock;
  harness.clock = &clock;
  auto controller = harness.make();
  auto onMic = channelOn(QStringLiteral("Host"), device(QStringLiteral("usb-1"), QStringLiteral("Desk Mic")));
  controller->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels({onMic}); });
  // Runs the start-up handling to its end before the quit, so its update cannot be mistaken for
  // one made afterwards.
  clock.advanceBy(1h);
  const auto unavailableBefore = controller->unavailableDeviceChannels().size();
  int updates = 0;
  // Connected after that handling, so the counter starts from a settled state.
  QObject::connect(controller.get(), &DataController::unavailableDeviceChannelsChanged, controller.get(),
                   [&] { ++updates; });

  harness.quitting = true;
  // The same name under a new identifier would be linked again if no quit had been asked for.
  harness.deviceWatch->change({device(QStringLiteral("usb-7"), QStringLiteral("Desk Mic"))});
  clock.advanceBy(1h);
  // Besides the change that comes through the watch, the direct call has to do nothing as well.
  controller->updateChannelsForDeviceChange(std::vector<AudioDeviceDescriptor>{});
  EXPECT_EQ(deviceOf(*controller, 0), QStringLiteral("usb-1")) << "not relinked while quitting";
  EXPECT_EQ(controller->unavailableDeviceChannels().size(), unavailableBefore);
  EXPECT_EQ(updates, 0);
}

// The two sources swap the meaning of 1 and 2, so one shared mapping would show denied as
// restricted. They agree on 0 and 3, and a number outside the range, such as 7, becomes unknown.
TEST(AccessStatusMapping, MicrophoneAndRecognitionNumberDeniedAndRestrictedDifferently) {
  const struct {
    int value;
    AccessStatus input, speech;
  } cases[] = {
      {0, AccessStatus::notDetermined, AccessStatus::notDetermined},
      {1, AccessStatus::restricted, AccessStatus::denied},
      {2, AccessStatus::denied, AccessStatus::restricted},
      {3, AccessStatus::authorized, AccessStatus::authorized},
      {7, AccessStatus::unknown, AccessStatus::unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accessStatusFromInputAuthorization(c.value), c.input) << c.value;
    EXPECT_EQ(accessStatusFromSpeechAuthorization(c.value), c.speech) << c.value;
  }
}

// ---------------------------------------------------------------- transcript queries

class TranscriptQueriesTest : public ::testing::Test {
 protected:
  // The order sets the positions that the dynamic targets count from 1: Alpha is 1, the channel
  // named 2 is 2 and the group Crew is 3.
  void SetUp() override {
    controller = harness.make();
    alpha = channelOn(QStringLiteral("Alpha"), std::nullopt);
    two = channelOn(QStringLiteral("2"), std::nullopt);
    group = CommunicationGroup(QUuid::createUuid());
    group->name = QStringLiteral("Crew");
    group->channels = {alpha.id, two.id};
    controller->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels({alpha, two, *group}); });
  }

  // Sends one text and returns the channels it was posted to, in the order of the transcript. The
  // transcript is cleared first, so entries of an earlier call are not counted again.
  QList<QUuid> postedChannels(const ChannelTarget& target) {
    controller->transcript().clearAllEntries();
    controller->sendTextToChannel(QStringLiteral("go"), target);
    QList<QUuid> ids;
    for (const auto& entry : controller->transcript().entries()) {
      // Checked for each entry, so every target that a test tries also covers how the entry is
      // marked.
      EXPECT_EQ(entry->source(), TranscriptEntrySource::automation);
      EXPECT_FALSE(entry->inProgress());
      EXPECT_TRUE(entry->completeDate().has_value()) << "finished, so auto-clear can take it";
      ids.append(entry->channelID());
    }
    return ids;
  }

  test::ControllerHarness harness;
  std::unique_ptr<DataController> controller;
  // Null ids hold the place until SetUp assigns the real channels.
  CommunicationChannel alpha{QUuid()};
  CommunicationChannel two{QUuid()};
  std::optional<CommunicationGroup> group;
};

TEST_F(TranscriptQueriesTest, DynamicTargetsPreferNamesThenPositions) {
  // Names match without regard to case, so ALPHA finds Alpha and crew finds Crew. Text that is no
  // name is read as a position: +1 is the first item, while 0, -1 and 4 lie outside the three
  // items. A leading blank is not trimmed away, and a number too large to hold finds nothing
  // instead of wrapping round.
  const struct {
    QString text;
    QList<QUuid> expected;
  } cases[] = {
      {QStringLiteral("2"), {two.id}},                    // the item named 2, not position 2
      {QStringLiteral("+1"), {alpha.id}},
      {QStringLiteral("ALPHA"), {alpha.id}},
      {QStringLiteral("3"), {alpha.id, two.id}},          // the group at position 3
      {QStringLiteral("crew"), {alpha.id, two.id}},
      {QStringLiteral("0"), {}},
      {QStringLiteral("-1"), {}},
      {QStringLiteral("4"), {}},
      {QStringLiteral(" 1"), {}},
      {QStringLiteral(""), {}},
      {QStringLiteral("99999999999999999999999"), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(postedChannels(ChannelTarget::dynamic(c.text)), c.expected) << c.text.toStdString();
  }
  EXPECT_EQ(postedChannels(ChannelTarget::item(group->id)), (QList<QUuid>{alpha.id, two.id}));
  // Both channels also belong to the group, yet each gets the text once.
  EXPECT_EQ(postedChannels(ChannelTarget::all()), (QList<QUuid>{alpha.id, two.id}));
  // Nothing is selected yet, so nothing is posted.
  EXPECT_EQ(postedChannels(ChannelTarget::selected()), QList<QUuid>{});
  controller->setSelectedItemID(two.id);
  EXPECT_EQ(postedChannels(ChannelTarget::selected()), QList<QUuid>{two.id});
}

TEST_F(TranscriptQueriesTest, EntriesOfAnItemAreLimitedToTheNewest) {
  // Odd numbers go to Alpha and even ones to channels outside the group, so the group owns six of
  // the twelve entries: 1, 3, 5, 7, 9 and 11.
  for (int i = 0; i < 12; ++i) {
    controller->transcript().addOrUpdateEntry(QDateTime::currentDateTimeUtc(), QString::number(i), false,
                                              i % 2 ? alpha.id : QUuid::createUuid(), TranscriptEntrySource::audio);
  }
  EXPECT_EQ(controller->queries().transcriptEntries(group->id).entries.size(), 6);
  const auto limited = controller->queries().transcriptEntries(group->id, 2);
  ASSERT_EQ(limited.entries.size(), 2);
  // With a limit of 2 the newest two are kept, 9 and 11, and they still stand oldest first.
  EXPECT_EQ(limited.entries[0]->text(), QStringLiteral("9"));
  EXPECT_EQ(limited.entries[1]->text(), QStringLiteral("11"));
  // A limit of 0 means no entries, not no limit. The members are still returned, so a caller can
  // look up the channels.
  const auto none = controller->queries().transcriptEntries(group->id, 0);
  EXPECT_TRUE(none.entries.isEmpty());
  EXPECT_EQ(none.channelsByID.size(), 2);
}

TEST_F(TranscriptQueriesTest, ClearingAGroupLeavesOtherChannels) {
  // An id that belongs to no channel of the configuration, so it cannot be in the group.
  const auto outsider = QUuid::createUuid();
  for (const auto& id : {alpha.id, two.id, outsider}) {
    controller->transcript().addOrUpdateEntry(QDateTime::currentDateTimeUtc(), QStringLiteral("x"), false, id,
                                              TranscriptEntrySource::audio);
  }
  controller->clearTranscript(group->id);
  ASSERT_EQ(controller->transcript().entries().size(), 1);
  EXPECT_EQ(controller->transcript().entries().first()->channelID(), outsider);
}

TEST_F(TranscriptQueriesTest, KeywordsMergeByTextItemFirst) {
  const auto keyword = [](const QString& text, bool highlight) {
    Keyword k;
    k.text = text;
    k.shouldHighlight = highlight;
    return k;
  };
  controller->modifyConfiguration([&](SessionConfiguration& c) {
    // channels() is copied, changed and set again. Index 0 is Alpha, a member of the group, and
    // index 2 is the group itself.
    auto items = c.channels();
    items[0].setKeywords({keyword(QStringLiteral("Fire"), false), keyword(QStringLiteral("fire"), false)});
    items[2].setKeywords({keyword(QStringLiteral("Fire"), true), keyword(QString(), true)});
    c.setChannels(items);
    c.setKeywords({keyword(QStringLiteral("fire"), true), keyword(QStringLiteral("smoke"), true)});
  });
  const auto merged = controller->queries().keywords(group->id);
  QHash<QString, bool> byText;
  for (const auto& k : merged) byText.insert(k.text, k.shouldHighlight);
  // Fire, fire and smoke remain: texts are compared with regard to case, and the keyword with an
  // empty text is left out. The size is taken from the list because the hash would hide a
  // duplicate.
  EXPECT_EQ(merged.size(), 3);
  EXPECT_TRUE(byText.value(QStringLiteral("Fire")));    // the group's own wins
  EXPECT_FALSE(byText.value(QStringLiteral("fire")));   // a member's beats the configuration's
  EXPECT_TRUE(byText.contains(QStringLiteral("smoke")));
  // An id that names no item gives nothing, not even the configuration's own keywords.
  EXPECT_TRUE(controller->queries().keywords(QUuid::createUuid()).isEmpty());
}

TEST_F(TranscriptQueriesTest, TypingStaysOnOneChannel) {
  // Both channels start with typing on, so the call has something to switch off and something to
  // leave alone.
  controller->modifyConfiguration([&](SessionConfiguration& c) {
    auto items = c.channels();
    items[0].channel()->typingEnabled = true;
    items[1].channel()->typingEnabled = true;
    c.setChannels(items);
  });
  controller->disableTypingOnOtherChannels(two.id);
  EXPECT_FALSE(controller->configuration().channels()[0].channel()->typingEnabled);
  EXPECT_TRUE(controller->configuration().channels()[1].channel()->typingEnabled);
  // The switch goes through to the saved copy of the configuration too.
  EXPECT_EQ(controller->configurations().first(), controller->configuration());
}

// ---------------------------------------------------------------- locales and languages

TEST(LocaleOrdering, SortsByDisplayNameInTheDisplayLanguage) {
  // The set itself is ordered by code, de, fr, it, which is not the English order, so the first
  // check fails if the ids are passed on unsorted.
  const std::set<QString> ids{QStringLiteral("it_IT"), QStringLiteral("de_DE"), QStringLiteral("fr_FR")};
  const auto english = sortedByDisplayName(ids, QStringLiteral("en_US"));
  EXPECT_EQ(english, (QList<LocaleIdentifier>{{QStringLiteral("fr_FR")}, {QStringLiteral("de_DE")},
                                              {QStringLiteral("it_IT")}}));  // French, German, Italian
  // The same ids in another display language come out in another order, because the names that are
  // compared change with it.
  const auto german = sortedByDisplayName(ids, QStringLiteral("de_DE"));
  EXPECT_EQ(german, (QList<LocaleIdentifier>{{QStringLiteral("de_DE")}, {QStringLiteral("fr_FR")},
                                             {QStringLiteral("it_IT")}}));  // Deutsch, Französisch, Italienisch
  EXPECT_TRUE(languageSortsBefore(languageIdentifier(QStringLiteral("de")), languageIdentifier(QStringLiteral("it")),
                                  QStringLiteral("en_US")));
  // The two differ in their region alone, and that does not put de ahead of de-DE. A comparison
  // used for sorting has to answer false for entries that tie.
  EXPECT_FALSE(languageSortsBefore(languageIdentifier(QStringLiteral("de")), languageIdentifier(QStringLiteral("de-DE")),
                                   QStringLiteral("en_US")));
}

TEST(DataControllerTranslation, StoredLanguageTakesTheListsEntryForTheSameLanguage) {
  test::ControllerHarness harness;
  auto controller = harness.make();
  controller->setTranslationLanguage(languageIdentifier(QStringLiteral("de")));
  // Clears the pending save left by the setter, so that the check further down can only be met by
  // the replaced language.
  controller->save(true);
  const auto list = QList<LanguageIdentifier>{languageIdentifier(QStringLiteral("fr-FR")),
                                              languageIdentifier(QStringLiteral("de-DE")),
                                              languageIdentifier(QStringLiteral("de-AT"))};
  // Two entries share the language de. The stored value becomes de-DE, the first of them in the
  // list, and this counts as a change to save.
  controller->setAvailableTranslationLanguages(list);
  EXPECT_EQ(controller->translationLanguage(), languageIdentifier(QStringLiteral("de-DE")));
  EXPECT_TRUE(controller->isSavePending());

  // A language the list lacks stays as it is.
  controller->setTranslationLanguage(languageIdentifier(QStringLiteral("ja")));
  // The list now holds fr-FR alone, which shares no language with ja.
  controller->setAvailableTranslationLanguages({list[0]});
  EXPECT_EQ(controller->translationLanguage(), languageIdentifier(QStringLiteral("ja")));
}

}  // namespace
}  // namespace quorvel
