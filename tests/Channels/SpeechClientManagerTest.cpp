#include "Channels/SpeechClientManager.h"
#include "SpeechClient/HelperTestSupport.h"
#include "SpeechRecognition/HelperProgram.h"
#include "Transcript/Transcript.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

CommunicationChannel localChannel(const QString& name, const QString& device = QStringLiteral("pipe-a"),
                                  std::uint32_t index = 0, std::vector<std::uint32_t> inputs = {0, 1}) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  LocalAudioSource source;
  AudioDeviceDescriptor descriptor;
  descriptor.identifier = device;
  descriptor.name = device;
  for (auto input : inputs) descriptor.inputChannels.emplace_back(input, std::nullopt, 0);
  source.device = descriptor;
  source.channel = AudioChannelDescriptor(index, std::nullopt, 0);
  channel.source = source;
  return channel;
}

CommunicationChannel networkChannel() {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Remote");
  channel.source = NetworkChannelSource{};
  return channel;
}

struct Harness {
  ActorRuntime runtime{2};
  Transcript transcript;
  std::pair<int, int> permissions{3, 3};
  std::shared_ptr<SpeechChannelContext> context;
  std::unique_ptr<SpeechClientManager> manager;

  explicit Harness(QString helperPath = QStringLiteral(QUORVEL_FAKE_HELPER_PATH)) {
    SpeechClient::Options options;
    options.helperPath = std::move(helperPath);
    options.stopBound = 500ms;
    context = std::make_shared<SpeechChannelContext>(SpeechChannelContext{runtime, nullptr, options, channelTestPorts(), {}});
    context->permissions = [this] { return permissions; };
    // Quick recovery keeps the tests short; the doubling is the same.
    context->recovery.firstRetry = 200ms;
    context->recovery.longestRetry = 1600ms;
    manager = std::make_unique<SpeechClientManager>(transcript, context);
  }
  ~Harness() { manager.reset(); }

  // Hands the channels over and waits for the pass that follows. A pass that checks a speech
  // model loads it, which takes seconds on a busy machine: the bound only catches a hang.
  void configure(const QList<CommunicationChannel>& channels, std::optional<LocaleIdentifier> locale = std::nullopt) {
    const auto before = manager->completedPasses();
    manager->setSpeechClients(channels, locale, SpeechEngine::apple(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return manager->completedPasses() > before; }, 60s));
  }

  std::optional<ActiveChannelStatus> status(const QUuid& id) const {
    const auto all = manager->channelStatuses();
    auto found = all.find(id);
    return found == all.end() ? std::nullopt : std::optional(found->second);
  }

  bool finalArrived(const QUuid& id, const QString& text) const {
    for (const auto& entry : transcript.entries()) {
      if (entry->channelID() == id && !entry->inProgress() && entry->text() == text) return true;
    }
    return false;
  }

  // The channel is held back (in `state`, without a helper) and shows a condition of `kind`
  // whose message contains `text`.
  void expectHeldBack(const QUuid& id, ActiveChannelState state, SpeechChannelCondition::Kind kind,
                      const QString& text) const {
    const auto held = status(id);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->state, state);
    EXPECT_FALSE(held->helperPid.has_value());
    const auto condition = manager->channelCondition(id);
    ASSERT_TRUE(condition.has_value());
    EXPECT_EQ(condition->kind, kind);
    EXPECT_TRUE(condition->message.contains(text)) << condition->message.toStdString();
  }

  int entryCount(const QUuid& id) const {
    int count = 0;
    for (const auto& entry : transcript.entries()) count += entry->channelID() == id ? 1 : 0;
    return count;
  }
};

}  // namespace

// One helper per local channel, on its own port; its results become the channel's entries
// (the in-progress entry is updated, then completed). Network channels get no helper.
TEST(SpeechClientManager, RunsOneHelperPerLocalChannelAndFillsItsTranscript) {
  FakeHelperMode mode("responses");
  Harness h;
  const auto a = localChannel(QStringLiteral("A"), QStringLiteral("pipe-a"), 0);
  const auto b = localChannel(QStringLiteral("B"), QStringLiteral("pipe-b"), 1);
  const auto remote = networkChannel();
  h.configure({a, remote, b});
  ASSERT_TRUE(waitUntil([&] { return h.finalArrived(a.id, "one two three") && h.finalArrived(b.id, "one two three"); },
                        20s));
  EXPECT_EQ(h.entryCount(a.id), 1) << "partials update one entry, the final completes it";
  const auto statuses = h.manager->channelStatuses();
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_FALSE(statuses.contains(remote.id));
  const auto sa = *h.status(a.id);
  const auto sb = *h.status(b.id);
  EXPECT_EQ(sa.state, ActiveChannelState::running);
  ASSERT_TRUE(sa.port && sb.port);
  EXPECT_LT(*sa.port, *sb.port) << "ports are taken in channel order";
  EXPECT_NE(*sa.helperPid, *sb.helperPid);

  h.manager->stopAllActiveClients(std::chrono::steady_clock::now() + 2s);
  EXPECT_TRUE(processGone(*sa.helperPid));
  EXPECT_TRUE(processGone(*sb.helperPid));
  EXPECT_TRUE(h.manager->channelStatuses().empty());
}

// Reconfiguration: a dropped channel stops (its helper is reaped), an unchanged one keeps
// its helper, a changed one restarts on a port never used before.
TEST(SpeechClientManager, ReconfigurationStopsKeepsOrRestartsChannels) {
  FakeHelperMode mode("responses");
  Harness h;
  auto a = localChannel(QStringLiteral("A"));
  const auto b = localChannel(QStringLiteral("B"));
  const auto c = localChannel(QStringLiteral("C"));
  h.configure({a, b, c});
  ASSERT_TRUE(waitUntil([&] { return h.finalArrived(a.id, "one two three"); }, 20s));
  const auto first = h.manager->channelStatuses();

  a.speechLocale = LocaleIdentifier{QStringLiteral("de_DE")};
  h.configure({a, b});
  const auto second = h.manager->channelStatuses();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_TRUE(processGone(*first.at(c.id).helperPid)) << "dropped";
  EXPECT_EQ(second.at(b.id).helperPid, first.at(b.id).helperPid) << "unchanged";
  EXPECT_TRUE(processGone(*first.at(a.id).helperPid)) << "changed";
  EXPECT_EQ(second.at(a.id).state, ActiveChannelState::running);
  std::set<std::uint16_t> earlier;
  for (const auto& [id, status] : first) earlier.insert(*status.port);
  EXPECT_FALSE(earlier.contains(*second.at(a.id).port)) << "ports are not reused";
}

// A helper that is killed, dies, ends its stream or asks to shut down: its channel shows
// "reconnecting" with the reason and starts a new helper by itself, after a delay that
// doubles while the runs keep failing. A helper slower to start than the longest delay
// that then fails has not run long: the delay still doubles.
TEST(SpeechClientManager, AChannelWhoseHelperEndsReconnectsByItself) {
  struct Case {
    const char* mode;
    bool killedByTest;
    bool slowStart = false;
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto slowHelper = dir.filePath(QStringLiteral("slow-helper"));
  ASSERT_TRUE(writeScript(slowHelper, QStringLiteral("#!/bin/sh\nsleep 2\nexec '%1' \"$@\"\n").arg(QUORVEL_FAKE_HELPER_PATH)));
  for (const auto& c : {Case{"responses", true}, Case{"end", false}, Case{"shutdown", false}, Case{"die", false},
                        Case{"die", false, true}}) {
    SCOPED_TRACE(std::string(c.mode) + (c.slowStart ? " (slow start)" : ""));
    FakeHelperMode mode(c.mode);
    Harness h(c.slowStart ? slowHelper : QStringLiteral(QUORVEL_FAKE_HELPER_PATH));
    const auto a = localChannel(QStringLiteral("A"));
    h.configure({a});
    const auto started = *h.status(a.id);
    ASSERT_TRUE(started.helperPid.has_value());
    if (c.killedByTest) {
      ASSERT_TRUE(waitUntil([&] { return h.finalArrived(a.id, "one two three"); }, 20s));
      ::kill(*started.helperPid, SIGKILL);
    }
    ASSERT_TRUE(waitUntil([&] { return h.status(a.id)->state == ActiveChannelState::reconnecting; }, 20s));
    const auto reconnecting = *h.status(a.id);
    EXPECT_TRUE(reconnecting.error.has_value());
    EXPECT_FALSE(reconnecting.helperPid.has_value());
    EXPECT_EQ(reconnecting.retryDelay, std::optional(std::chrono::milliseconds(200)));
    const auto condition = h.manager->channelCondition(a.id);
    ASSERT_TRUE(condition.has_value());
    EXPECT_EQ(condition->kind, SpeechChannelCondition::Kind::reconnecting);
    EXPECT_TRUE(condition->message.startsWith("Reconnecting: ")) << condition->message.toStdString();
    EXPECT_TRUE(waitUntil([&] { return processGone(*started.helperPid); }));

    // No refresh: it comes back by itself with a new helper.
    ASSERT_TRUE(waitUntil([&] {
      const auto now = *h.status(a.id);
      return now.helperPid && *now.helperPid != *started.helperPid;
    }, 60s));
    if (c.killedByTest) {
      EXPECT_EQ(h.status(a.id)->state, ActiveChannelState::running);
      EXPECT_FALSE(h.status(a.id)->error.has_value());
      EXPECT_EQ(h.manager->channelCondition(a.id), std::nullopt);
    } else {
      // Its helpers keep failing: each wait is twice the one before, up to the longest.
      std::vector<std::chrono::milliseconds> delays{200ms};
      ASSERT_TRUE(waitUntil([&] {
        const auto now = *h.status(a.id);
        if (now.retryDelay && *now.retryDelay != delays.back()) delays.push_back(*now.retryDelay);
        return delays.size() >= 4;
      }, 60s)) << "delays seen: " << ::testing::PrintToString(delays);
      EXPECT_EQ(delays, (std::vector<std::chrono::milliseconds>{200ms, 400ms, 800ms, 1600ms}));
      spinEventLoop(2s);
      EXPECT_LE(h.status(a.id)->retryDelay.value_or(0ms), 1600ms) << "never longer than the longest";
    }
  }
}

// A device as the device watch lists it.
AudioDeviceDescriptor listedDevice(const QString& identifier, std::vector<std::uint32_t> inputs = {0, 1}) {
  AudioDeviceDescriptor device;
  device.identifier = identifier;
  device.name = identifier;
  for (auto input : inputs) device.inputChannels.emplace_back(input, std::nullopt, 0);
  return device;
}

// The connected devices, counting every look at them.
class CountingDevices : public ConnectedAudioDevices {
 public:
  CountingDevices() : ConnectedAudioDevices({}) {}
  std::optional<Inputs> inputs(const QString& identifier) const override {
    ++lookups;
    return ConnectedAudioDevices::inputs(identifier);
  }
  mutable std::atomic<int> lookups{0};
};

// A channel whose device is not connected starts no helper, also not at later refreshes;
// it starts by itself once the device list names the device, without any refresh.
TEST(SpeechClientManager, AChannelWithoutItsDeviceWaitsForItAndStartsNoHelper) {
  FakeHelperMode mode("responses");
  Harness h;
  auto devices = ConnectedAudioDevices::create();
  h.context->devices = devices;
  devices->update({listedDevice(QStringLiteral("other"))}, true);
  const auto a = localChannel(QStringLiteral("A"));
  h.configure({a});
  h.configure({a});
  h.expectHeldBack(a.id, ActiveChannelState::waitingForDevice, SpeechChannelCondition::Kind::waitingForDevice,
                   QStringLiteral("pipe-a"));

  devices->update({listedDevice(QStringLiteral("other")), listedDevice(QStringLiteral("pipe-a"))}, true);
  ASSERT_TRUE(waitUntil([&] { return h.finalArrived(a.id, "one two three"); }, 20s));
  EXPECT_EQ(h.status(a.id)->state, ActiveChannelState::running);
  EXPECT_EQ(devices->waiting(), 0u);
}

// Waiting channels keep no timer and look at no device until the device list changes; a
// list without their device wakes none of them; the one whose device comes looks once and
// starts. The wait is logged when it begins and ends; a channel without a device at all is
// no mismatch of the manager's state.
TEST(SpeechClientManager, WaitingChannelsLookForTheirDeviceOnlyWhenItIsListed) {
  FakeHelperMode mode("responses");
  LogCapture channelLog("Active Channel");
  LogCapture managerLog("Speech Client Manager");
  Harness h;
  auto devices = std::make_shared<CountingDevices>();
  h.context->devices = devices;
  devices->update({}, true);
  const auto a = localChannel(QStringLiteral("A"));
  auto noDevice = localChannel(QStringLiteral("no device"));
  std::get<LocalAudioSource>(noDevice.source).device.reset();
  QList<CommunicationChannel> channels{a, noDevice};
  constexpr int kAbsent = 20;
  for (int i = 0; i < kAbsent; ++i) channels.append(localChannel(QStringLiteral("absent %1").arg(i), QStringLiteral("pipe-z")));
  h.configure(channels);
  ASSERT_TRUE(waitUntil([&] { return devices->waiting() == kAbsent + 1u; }));
  const int looked = devices->lookups;

  spinEventLoop(1s);  // what would have been polls
  EXPECT_EQ(devices->lookups, looked) << "a waiting channel looks at nothing by itself";
  devices->update({listedDevice(QStringLiteral("other"))}, true);
  spinEventLoop(200ms);
  EXPECT_EQ(devices->lookups, looked) << "a device nobody waits for wakes nobody";
  EXPECT_EQ(devices->waiting(), kAbsent + 1u);

  devices->update({listedDevice(QStringLiteral("other")), listedDevice(QStringLiteral("pipe-a"))}, true);
  ASSERT_TRUE(waitUntil([&] { return h.finalArrived(a.id, "one two three"); }, 20s));
  EXPECT_EQ(devices->lookups, looked + 1) << "only the channel whose device came looked";
  EXPECT_EQ(devices->waiting(), std::size_t(kAbsent));

  EXPECT_EQ(channelLog.entriesContaining("Channel 'A' waits: ").size(), 1u);
  EXPECT_EQ(channelLog.entriesContaining("Starting channel 'A'").size(), 1u);
  EXPECT_EQ(channelLog.entriesContaining("Channel 'A' stops waiting after ").size(), 1u);
  EXPECT_EQ(channelLog.entriesContaining("starts again").size(), 0u);
  EXPECT_FALSE(managerLog.contains("state mismatch"));
}

// Without the audio server no device can be read: the channel says the server is gone, not
// its device; once the server is back it waits for its device, and then starts.
TEST(SpeechClientManager, AChannelSaysWhenTheAudioServerIsGone) {
  FakeHelperMode mode("responses");
  Harness h;
  auto devices = ConnectedAudioDevices::create();
  h.context->devices = devices;
  devices->update({}, false);
  const auto a = localChannel(QStringLiteral("A"));
  h.configure({a});
  const auto message = [&] { return h.manager->channelCondition(a.id).value_or(SpeechChannelCondition{}).message; };
  EXPECT_EQ(h.manager->channelCondition(a.id),
            std::optional(SpeechChannelCondition{SpeechChannelCondition::Kind::waitingForDevice,
                                                 "The audio server cannot be reached; the channel starts when it is back."}));
  EXPECT_FALSE(h.status(a.id)->helperPid.has_value());

  devices->update({}, true);
  ASSERT_TRUE(waitUntil([&] { return message().contains("pipe-a"); }, 10s)) << message().toStdString();
  EXPECT_EQ(message(), "The audio device \"pipe-a\" is not connected; the channel starts when it is.");

  devices->update({listedDevice(QStringLiteral("pipe-a"))}, true);
  ASSERT_TRUE(waitUntil([&] { return h.finalArrived(a.id, "one two three"); }, 20s));
  EXPECT_EQ(h.manager->channelCondition(a.id), std::nullopt);
}

// A device watch that hears of a change only when asked to look again: as the real one does
// when a helper's stream ends before the audio server's own event reached the watch.
class LateDeviceWatch : public ConnectedAudioDevices {
 public:
  LateDeviceWatch() : ConnectedAudioDevices({}) {}
  void lookAgain(std::function<void()> done) override {
    ++looks;
    if (auto next = std::exchange(pending, std::nullopt)) update(next->first, next->second);
    done();
  }
  std::optional<std::pair<std::vector<AudioDeviceDescriptor>, bool>> pending;
  std::atomic<int> looks{0};
};

// The helper ends its stream because the audio server (or the device) went, and the watch
// has not heard of it yet: before the channel calls the end its own, the watch looks again.
// What it finds then decides: the audio went (not charged, and the channel says why it
// waits), or nothing changed (the channel's own failure).
TEST(SpeechClientManager, AHelperEndHeardBeforeTheDeviceWatchIsJudgedAfterAFreshLook) {
  struct Case {
    const char* what;
    std::optional<std::pair<std::vector<AudioDeviceDescriptor>, bool>> found;
    const char* said;
    const char* waits;  // the condition's message afterwards, or none: it runs again
  };
  const std::vector<Case> cases{
      {"the server went", std::pair{std::vector<AudioDeviceDescriptor>{}, false}, "ended as its audio went",
       "The audio server cannot be reached"},
      {"the device went", std::pair{std::vector<AudioDeviceDescriptor>{}, true}, "ended as its audio went",
       "\"pipe-a\" is not connected"},
      {"nothing went", std::nullopt, "ended on its own", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture channelLog("Active Channel");
    FakeHelperMode mode("end");
    Harness h;
    auto devices = std::make_shared<LateDeviceWatch>();
    h.context->devices = devices;
    devices->update({listedDevice(QStringLiteral("pipe-a"))}, true);
    const auto a = localChannel(QStringLiteral("A"));
    devices->pending = c.found;
    h.configure({a});
    ASSERT_TRUE(waitUntil([&] { return channelLog.contains("Channel 'A' ended "); }, 20s));
    EXPECT_TRUE(channelLog.contains(c.said)) << ::testing::PrintToString(channelLog.entries());
    EXPECT_GE(devices->looks.load(), 1);
    if (c.waits) {
      ASSERT_TRUE(waitUntil([&] {
        const auto condition = h.manager->channelCondition(a.id);
        return condition && condition->kind == SpeechChannelCondition::Kind::waitingForDevice &&
               condition->message.contains(QLatin1String(c.waits));
      }, 20s)) << h.manager->channelCondition(a.id).value_or(SpeechChannelCondition{}).message.toStdString();
      EXPECT_FALSE(h.status(a.id)->helperPid.has_value());
    }
  }
}

// A missing helper program is a clear error on that channel; nothing else runs.
TEST(SpeechClientManager, MissingHelperIsAnErrorOnTheChannel) {
  Harness h(QStringLiteral("/nonexistent/Quorvel Helper (Input Processing)"));
  const auto a = localChannel(QStringLiteral("A"));
  h.configure({a});
  const auto status = h.status(a.id);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->state, ActiveChannelState::stopped);
  EXPECT_EQ(status->error.value_or(QString()).toStdString(), "No executable process found in main application bundle");
  EXPECT_FALSE(status->helperPid.has_value());
}

// Channels that cannot name an input are skipped; an input the device lacks is an error on
// that channel, which starts no helper; everything waits for permission, while wanted
// channels that already run keep running.
TEST(SpeechClientManager, SkipsChannelsWithoutAnInputAndWaitsForPermission) {
  FakeHelperMode mode("responses");
  Harness h;
  auto noDevice = localChannel(QStringLiteral("no device"));
  std::get<LocalAudioSource>(noDevice.source).device.reset();
  auto noInput = localChannel(QStringLiteral("no input"));
  std::get<LocalAudioSource>(noInput.source).channel.reset();
  const auto missingIndex = localChannel(QStringLiteral("index 5"), QStringLiteral("pipe-a"), 5, {0, 1});
  const auto unlisted = localChannel(QStringLiteral("unlisted inputs"), QStringLiteral("pipe-a"), 3, {});
  h.configure({noDevice, noInput, missingIndex, unlisted});
  auto statuses = h.manager->channelStatuses();
  EXPECT_EQ(statuses.size(), 2u);
  EXPECT_TRUE(statuses.contains(unlisted.id)) << "a device without listed inputs is taken at its word";
  ASSERT_TRUE(statuses.contains(missingIndex.id));
  EXPECT_EQ(statuses.at(missingIndex.id).state, ActiveChannelState::stopped);
  EXPECT_FALSE(statuses.at(missingIndex.id).helperPid.has_value());
  EXPECT_EQ(h.manager->channelCondition(missingIndex.id),
            std::optional(SpeechChannelCondition{SpeechChannelCondition::Kind::failed,
                                                 "The audio device \"pipe-a\" has 2 input channel(s); this channel "
                                                 "listens to input 6."}));

  h.permissions = {3, 2};
  const auto later = localChannel(QStringLiteral("later"));
  h.configure({unlisted, later});
  statuses = h.manager->channelStatuses();
  EXPECT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses.at(unlisted.id).state, ActiveChannelState::running);
}

// A channel whose language has no installed model gets an error naming the language and
// the package to install, and no helper; a channel of another region of an installed
// language runs, and so does everything else.
TEST(SpeechClientManager, ALanguageWithoutAModelIsAnErrorOnItsChannelAndOthersRun) {
  FakeHelperMode mode("responses");
  Harness h;
  auto recognizers = SpeechRecognizerEnvironment::make(h.runtime, nullptr);  // Debian's en_US model
  recognizers->modelCheck = std::make_shared<SpeechModelCheck>(builtHelperProgram());
  h.context->recognizers = recognizers;
  auto french = localChannel(QStringLiteral("French"));
  french.speechLocale = LocaleIdentifier{QStringLiteral("fr_FR")};
  auto british = localChannel(QStringLiteral("British"));
  british.speechLocale = LocaleIdentifier{QStringLiteral("en_GB")};
  h.configure({french, british});
  const auto failed = *h.status(french.id);
  EXPECT_EQ(failed.state, ActiveChannelState::stopped);
  EXPECT_FALSE(failed.helperPid.has_value());
  EXPECT_EQ(failed.error.value_or(QString()).toStdString(),
            "No speech recognition model is installed for French (fr_FR). Install the package pocketsphinx-fr-fr.");
  EXPECT_EQ(h.manager->channelCondition(french.id)->kind, SpeechChannelCondition::Kind::failed);
  EXPECT_TRUE(waitUntil([&] { return h.finalArrived(british.id, "one two three"); }, 20s));
  EXPECT_EQ(h.status(british.id)->state, ActiveChannelState::running);
  EXPECT_EQ(h.entryCount(french.id), 0);
}

// A helper that finds its port taken by another program is followed at once by one on another
// port, outside the restart back-off (an hour here: a start that waited for it would hang the
// test); when every port given is taken, the channel stops for want of a port after its tries.
TEST(SpeechClientManager, AChannelWhoseHelperPortsAreAllTakenStopsAfterItsTries) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString ports = dir.filePath(QStringLiteral("ports"));
  const QString helper = dir.filePath(QStringLiteral("taken-helper"));
  // Started with "--port <port> ...": it names the port and ends as a helper whose port is taken.
  ASSERT_TRUE(writeScript(helper, QStringLiteral("#!/bin/sh\necho \"$2\" >> '%1'\nexit %2\n")
                                      .arg(ports)
                                      .arg(HelperProgram::kPortTakenStatus)));
  Harness h(helper);
  h.context->recovery.firstRetry = 1h;
  h.context->recovery.longestRetry = 1h;
  h.context->recovery.portTries = 4;
  const auto channel = localChannel(QStringLiteral("Crowded"));
  h.configure({channel});
  ASSERT_TRUE(waitUntil([&] { return h.status(channel.id)->state == ActiveChannelState::stopped; }, 60s))
      << toString(h.status(channel.id)->state).toStdString();
  const auto stopped = *h.status(channel.id);
  EXPECT_EQ(stopped.error, std::optional(QStringLiteral("No free port for the speech helper")));
  EXPECT_FALSE(stopped.helperPid.has_value());
  QFile file(ports);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto given = file.readAll().trimmed().split('\n');
  EXPECT_EQ(given.size(), 4) << file.fileName().toStdString();
  EXPECT_EQ(std::set<QByteArray>(given.begin(), given.end()).size(), given.size()) << "each on a port of its own";
}

// The system kills the check of a channel's model for lack of memory: the channel waits for
// memory (the model is not called damaged), and runs once a later check passes.
TEST(SpeechClientManager, AModelCheckTheSystemKillsWaitsForMemoryAndRunsOnceACheckPasses) {
  FakeHelperMode mode("responses");
  Harness h;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The first check is killed, as the out-of-memory killer would; later ones are the helper's.
  const QString program = dir.filePath("check");
  ASSERT_TRUE(writeScript(program, QStringLiteral("#!/bin/sh\n"
                                "if mkdir \"%1\" 2>/dev/null; then kill -KILL $$; fi\n"
                                "exec \"%2\" \"$@\"\n")
                     .arg(dir.filePath("killed"), builtHelperProgram())));
  auto recognizers = SpeechRecognizerEnvironment::make(h.runtime, nullptr);  // Debian's en_US model
  recognizers->modelCheck = std::make_shared<SpeechModelCheck>(program);
  h.context->recognizers = recognizers;
  // Long enough for the state to be read before the next look.
  h.context->recovery.memoryPoll = 5s;
  const auto channel = localChannel(QStringLiteral("Squeezed"));
  h.configure({channel});
  const auto waiting = *h.status(channel.id);
  EXPECT_EQ(waiting.state, ActiveChannelState::waitingForMemory);
  EXPECT_TRUE(waiting.error.value_or(QString()).contains("lack of memory")) << waiting.error.value_or(QString()).toStdString();
  EXPECT_FALSE(waiting.helperPid.has_value());
  EXPECT_EQ(h.manager->channelCondition(channel.id)->kind, SpeechChannelCondition::Kind::waitingForMemory);
  EXPECT_TRUE(waitUntil([&] { return h.finalArrived(channel.id, "one two three"); }, 60s));
  EXPECT_EQ(h.status(channel.id)->state, ActiveChannelState::running);
}

// Helpers start only while the machine has memory for them: a channel that finds none says
// so, starts no helper and looks again at each memory poll, the others run; once memory is
// free again, it starts by itself.
TEST(SpeechClientManager, HelpersStartOnlyWhileMemoryAllows) {
  FakeHelperMode mode("responses");
  Harness h;
  std::atomic<std::uint64_t> available = 250ull * 1024 * 1024;
  std::atomic<int> looks = 0;
  h.context->helperMemory = std::make_shared<HelperMemoryAdmission>(HelperMemoryAdmission::Options{
      100ull * 1024 * 1024, 0, 600s, [&]() -> std::optional<std::uint64_t> {
        ++looks;
        return available.load();
      }});
  h.context->recovery.memoryPoll = 100ms;
  const auto a = localChannel(QStringLiteral("A"), QStringLiteral("pipe-a"), 0);
  const auto b = localChannel(QStringLiteral("B"), QStringLiteral("pipe-a"), 1);
  const auto c = localChannel(QStringLiteral("C"), QStringLiteral("pipe-b"), 0);
  h.configure({a, b, c});

  ASSERT_TRUE(waitUntil([&] { return h.finalArrived(a.id, "one two three") && h.finalArrived(b.id, "one two three"); }, 20s));
  ASSERT_TRUE(waitUntil([&] { return h.status(c.id) && h.status(c.id)->state == ActiveChannelState::waitingForMemory; }, 20s));
  h.expectHeldBack(c.id, ActiveChannelState::waitingForMemory, SpeechChannelCondition::Kind::waitingForMemory,
                   QStringLiteral("Not enough memory to start this channel's speech helper"));
  const int looked = looks;
  ASSERT_TRUE(waitUntil([&] { return looks > looked + 2; }, 20s));  // it keeps looking
  EXPECT_EQ(h.status(c.id)->state, ActiveChannelState::waitingForMemory);

  available = 1024ull * 1024 * 1024;
  EXPECT_TRUE(waitUntil([&] { return h.finalArrived(c.id, "one two three"); }, 20s));
  EXPECT_EQ(h.status(c.id)->state, ActiveChannelState::running);
  EXPECT_FALSE(h.manager->channelCondition(c.id).has_value());
}

// A helper the kernel kills for lack of memory does not come back at once to be killed again:
// its channel says it lacks memory and looks again at each memory poll, starting a helper
// only once there is memory for one.
TEST(SpeechClientManager, AHelperKilledForLackOfMemoryWaitsForMemory) {
  std::optional<FakeHelperMode> mode(std::in_place, "killed");
  Harness h;
  // The kernel's count has risen at every look: each kill was one for lack of memory.
  std::atomic<std::uint64_t> kills = 0;
  HelperMemoryAdmission::Options options{100ull * 1024 * 1024, 0, 600s,
                                         []() -> std::optional<std::uint64_t> { return 4096ull * 1024 * 1024; }};
  options.oomKills = [&]() -> std::optional<std::uint64_t> { return ++kills; };
  h.context->helperMemory = std::make_shared<HelperMemoryAdmission>(options);
  h.context->recovery.memoryPoll = 300ms;
  const auto a = localChannel(QStringLiteral("A"));
  h.configure({a});

  bool reconnected = false;
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto status = h.status(a.id);
        reconnected = reconnected || (status && status->state == ActiveChannelState::reconnecting);
        const auto condition = h.manager->channelCondition(a.id);
        return condition && condition->kind == SpeechChannelCondition::Kind::waitingForMemory &&
               condition->message.contains(QStringLiteral("for lack of memory"));
      },
      20s));
  EXPECT_FALSE(reconnected);
  EXPECT_GT(h.entryCount(a.id), 0);

  mode.emplace("responses");
  EXPECT_TRUE(waitUntil([&] { return h.finalArrived(a.id, "one two three"); }, 20s));
  EXPECT_TRUE(waitUntil([&] { return h.status(a.id)->state == ActiveChannelState::running; }, 20s));
}

// A burst of hand-overs runs one pass, with the last one's channels.
TEST(SpeechClientManager, ABurstOfHandOversRunsOnePass) {
  FakeHelperMode mode("responses");
  Harness h;
  const auto a = localChannel(QStringLiteral("A"));
  const auto b = localChannel(QStringLiteral("B"));
  h.manager->setSpeechClients({a}, std::nullopt, SpeechEngine::apple(), std::nullopt);
  h.manager->setSpeechClients({a, b}, std::nullopt, SpeechEngine::apple(), std::nullopt);
  h.manager->setSpeechClients({b}, std::nullopt, SpeechEngine::apple(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return h.manager->completedPasses() == 1; }, 10s));
  spinEventLoop(300ms);
  EXPECT_EQ(h.manager->completedPasses(), 1u);
  const auto statuses = h.manager->channelStatuses();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_TRUE(statuses.contains(b.id));
}

// Shut-down ends every helper, also one that ignores SIGTERM, by the deadline.
TEST(SpeechClientManager, StopAllLeavesNoHelperProcess) {
  FakeHelperMode mode("ignore-term");
  Harness h;
  const auto a = localChannel(QStringLiteral("A"));
  const auto b = localChannel(QStringLiteral("B"));
  h.configure({a, b});
  ASSERT_TRUE(waitUntil([&] { return h.finalArrived(a.id, "one two three") && h.finalArrived(b.id, "one two three"); },
                        20s));
  std::vector<pid_t> pids;
  for (const auto& [id, status] : h.manager->channelStatuses()) pids.push_back(*status.helperPid);
  h.manager->stopAllActiveClients(std::chrono::steady_clock::now() + 500ms);
  for (auto pid : pids) EXPECT_TRUE(processGone(pid));
}
