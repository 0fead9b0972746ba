/*
 * Feeds recorded speech and silence into PulseAudio pipe sources and checks the transcript entries
 * and channel statuses that come out, once with helper processes and once with in-process
 * recognition. Two tests hand a DataController its services and a configuration, and the
 * controller builds the speech client manager through a factory that also leaves the test a plain
 * pointer to it. The third test drives a manager directly, because it has to hold back the model
 * load. Work goes on in the runtime's threads, so the tests poll with waitUntil before they read
 * or dereference. Audio is written only once a source has been opened or has shown its state.
 */
#include "AudioUtility/AudioInputFinder.h"
#include "AudioUtility/PulseFixture.h"
#include "Channels/SpeechClientManager.h"
#include "Data/AudioInputFinderWatcher.h"
#include "Data/DataController.h"
#include "Platform/Speech/RecordedSpeech.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"
#include "Transcript/Transcript.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <vector>
#include <set>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Takes the samples by value and appends zeros at 16000 a second, the rate the pipe sources are
// created with. With 2.0 seconds, 32000 zero samples follow the speech.
std::vector<int16_t> withSilence(std::vector<int16_t> samples, double seconds) {
  samples.resize(samples.size() + static_cast<std::size_t>(seconds * 16000), 0);
  return samples;
}

// The processes this test process has started that still exist (zombies included).
std::set<pid_t> childProcesses() {
  std::set<pid_t> children;
  // The listing also holds names that are not processes, such as "." and "self"; the toInt check
  // below drops them.
  for (const auto& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool isPid = false;
    const pid_t pid = entry.toInt(&isPid);
    if (!isPid) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process can end between the listing and this open, so a missing file is skipped and not
    // treated as an error.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(stat.readAll());
    // The second field of stat is the program's name in parentheses, which may itself hold spaces
    // and parentheses, so splitting starts after the last ")". For "42 (a b) S 7 ..." the rest is
    // "S 7 ...": fields[0] is the state and fields[1] the parent's PID, 7. An empty read gives a
    // single empty field, which the size check below rejects.
    const auto fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    if (fields.size() > 1 && fields[1].toInt() == ::getpid()) children.insert(pid);
  }
  return children;
}

// Joins the finished texts in the order they came; the first of each pair is the entry's
// in-progress flag. {true, "go"}, {false, "go forward"}, {false, "ten meters"} gives "go forward
// ten meters". Partials are left out, so a word the recogniser took back does not count. No finals
// gives an empty string.
QString wordsOf(const std::vector<std::pair<bool, QString>>& updates) {
  QStringList finals;
  for (const auto& [inProgress, text] : updates) {
    if (!inProgress) finals << text;
  }
  return finals.join(QLatin1Char(' '));
}

// The two recordings carry each other's expected words as foreign words, so audio or text that
// reaches the wrong channel shows up as a failure.
struct Recording {
  QString path;
  QStringList expectedWords;  // words the recogniser reliably hears
  QStringList foreignWords;   // words of the other recording
};

// The application's main job with real parts: the data controller with the device
// watch over the test PulseAudio server, the speech client manager, the helper program
// ("apple") or the in-process recogniser ("apple-26"), and the transcript.
class LocalChannelsEndToEnd : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { QUORVEL_REQUIRE_SERVICE("PULSE_SERVER", "PulseAudio"); }

  // The engine this run tests: the helper program's or the in-process recogniser.
  static SpeechEngine engineUnderTest() { return GetParam() ? SpeechEngine::apple() : SpeechEngine::apple26(true); }

  // Speech clients that start the built helper program.
  static SpeechClient::Options helperClientOptions() {
    // The in-process run is given these options too, since both engines share one context type.
    SpeechClient::Options options;
    options.helperPath = builtHelperProgram();
    return options;
  }

  // Recognisers on `runtime` that check a model with the built helper before loading it.
  static std::shared_ptr<SpeechRecognizerEnvironment> checkedRecognizers(ActorRuntime& runtime) {
    auto recognizers = SpeechRecognizerEnvironment::make(runtime, nullptr);
    // The in-process run uses the helper program here as well, for the check alone; that process
    // must be gone by the time the test looks for children.
    recognizers->modelCheck = std::make_shared<SpeechModelCheck>(builtHelperProgram());
    return recognizers;
  }
};

// Gives two channels a source each, plays a different recording into each, and compares the words
// per channel. With the helper engine it then kills one helper and waits for its replacement. Last
// comes the shutdown, after which no PID collected on the way may still exist.
TEST_P(LocalChannelsEndToEnd, EachChannelHearsItsOwnSourceAndShutdownLeavesNoHelper) {
  const bool helperEngine = GetParam();
  const auto engine = engineUnderTest();
  SCOPED_TRACE(engine.identifier().toStdString());

  PipeSource first(uniqueName(QStringLiteral("quorvel_e2e_a_")), 1, 16000);
  PipeSource second(uniqueName(QStringLiteral("quorvel_e2e_b_")), 1, 16000);
  ASSERT_TRUE(first.loaded() && second.loaded());

  // Declared before the context and the controller, so it is destroyed after both of them.
  ActorRuntime runtime(4);
  const SpeechClient::Options clientOptions = helperClientOptions();
  auto recognizers = checkedRecognizers(runtime);
  auto context = std::make_shared<SpeechChannelContext>(SpeechChannelContext{runtime, recognizers, clientOptions});
  // Not owned here. It stays null until the controller calls the factory below, which is why the
  // first wait tests it before use, and it must not be used once the controller is gone.
  SpeechClientManager* manager = nullptr;

  QTemporaryDir dir;
  DataControllerServices services;
  services.settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("Quorvel.conf")), QSettings::IniFormat);
  auto watch = std::make_unique<AudioInputFinderWatcher>(std::make_unique<AudioInputFinder>());
  // Taken before the watch moves into the services. Moving the unique_ptr leaves the watcher
  // itself where it is, so the pointer stays good for as long as the watcher lives.
  auto* finder = &watch->finder();
  services.deviceWatch = std::move(watch);
  // The context is captured by value, so the factory shares its ownership; manager is captured by
  // reference, so the factory must not run after this test body ends.
  services.makeSpeechChannelManager = [context, &manager](Transcript& transcript) {
    auto made = std::make_unique<SpeechClientManager>(transcript, context);
    manager = made.get();
    return made;
  };
  services.speechSynthesisFlag = [] { return false; };
  services.deviceSettle = 100ms;
  DataController controller(std::move(services));

  // Channels on the two sources, as the routing matrix would assign them.
  auto deviceNamed = [&](const QString& name) -> std::optional<AudioDeviceDescriptor> {
    for (const auto& device : finder->devices()) {
      if (device.identifier == name) return device;
    }
    return std::nullopt;
  };
  // Sources are listed some time after they are loaded. The dereferences of deviceNamed below
  // count on both being present, so a timeout has to end the test here.
  ASSERT_TRUE(waitUntil([&] { return deviceNamed(first.name()) && deviceNamed(second.name()); }, 10s));
  CommunicationChannel channelA(QUuid::createUuid());
  channelA.name = QStringLiteral("Alpha");
  CommunicationChannel channelB(QUuid::createUuid());
  channelB.name = QStringLiteral("Bravo");
  for (auto* c : {&channelA, &channelB}) c->speechLocale = LocaleIdentifier{QStringLiteral("en_US")};
  SessionConfiguration configuration;
  configuration.add(channelA);
  configuration.add(channelB);
  // front() refers into a temporary descriptor, which lives until this whole call is over;
  // splitting the expression over several statements would leave the reference dangling.
  configuration.assignInput(*deviceNamed(first.name()), deviceNamed(first.name())->inputChannels.front(), channelA.id);
  configuration.assignInput(*deviceNamed(second.name()), deviceNamed(second.name())->inputChannels.front(), channelB.id);
  // The engine goes in before the configuration, so the channels find it already chosen when they
  // are set up.
  controller.setSpeechEngine(engine);
  controller.setConfiguration(configuration);

  std::map<QUuid, std::vector<std::pair<bool, QString>>> updates;
  // Connected before any audio is written, so no update is missed. There is no context object, so
  // the lambda runs directly in the thread that emits; the map has no lock and needs that to be
  // the test's own thread.
  QObject::connect(&controller.transcript(), &Transcript::entryUpdated, [&](const TranscriptEntryPtr& entry) {
    updates[entry->channelID()].emplace_back(entry->inProgress(), entry->text());
  });

  // Both channels capture before anything is spoken.
  ASSERT_TRUE(waitUntil([&] { return manager && recordStreamsFrom(first.name()) == 1 &&
                                     recordStreamsFrom(second.name()) == 1; },
                        30s))
      << "each channel opens its source";
  const auto statuses = manager->channelStatuses();
  ASSERT_EQ(statuses.size(), 2u);
  std::set<pid_t> helpers;  // every helper seen; all must be gone at the end
  for (const auto& [id, status] : statuses) {
    EXPECT_EQ(status.state, ActiveChannelState::running);
    if (status.helperPid) helpers.insert(*status.helperPid);
  }
  // The set drops duplicates, so a size of 2 means that each channel has a helper process of its
  // own.
  EXPECT_EQ(helpers.size(), helperEngine ? 2u : 0u);
  if (!helperEngine) {
    EXPECT_TRUE(childProcesses().empty()) << "the in-process engine starts no helper";
  }

  const Recording commands{goForwardRawPath(), {QStringLiteral("forward"), QStringLiteral("meters")},
                           {QStringLiteral("young"), QStringLiteral("man")}};
  const Recording novel{testDataDirectory() + QStringLiteral("/librivox/sense_and_sensibility_01_austen_64kb-0880.wav"),
                        {QStringLiteral("young"), QStringLiteral("man")},
                        {QStringLiteral("forward"), QStringLiteral("meters")}};
  first.write(withSilence(readSamples(commands.path), 2.0));
  second.write(withSilence(readSamples(novel.path), 2.0));

  // Matches whole words among the finals: "forwards" would not count as "forward". A channel
  // without updates gets an empty list from the map and simply has not heard anything yet.
  auto heard = [&](const QUuid& id, const Recording& recording) {
    const auto text = wordsOf(updates[id]);
    return std::all_of(recording.expectedWords.begin(), recording.expectedWords.end(),
                       [&](const QString& word) { return text.split(QLatin1Char(' ')).contains(word); });
  };
  // An expectation and not an assertion, so after a timeout the checks per channel still run and
  // show what each one received.
  EXPECT_TRUE(waitUntil([&] { return heard(channelA.id, commands) && heard(channelB.id, novel); }, 60s))
      << "Alpha: " << wordsOf(updates[channelA.id]).toStdString()
      << " / Bravo: " << wordsOf(updates[channelB.id]).toStdString();
  for (const auto& [id, recording] : {std::pair{channelA.id, commands}, std::pair{channelB.id, novel}}) {
    const auto& seen = updates[id];
    ASSERT_FALSE(seen.empty());
    // Partials show the words as they come; a reader behind a burst (what was said while the
    // model loaded) may only see the newest of them.
    const auto lastFinal = std::find_if(seen.rbegin(), seen.rend(), [](const auto& update) { return !update.first; });
    // The search ran backwards, so this range goes from the newest final to the oldest update. For
    // partial, final, partial it skips the last partial, starts at the final and finds the first
    // one. Without a final the range is empty and the check fails.
    EXPECT_TRUE(std::any_of(lastFinal, seen.rend(), [](const auto& update) { return update.first; }))
        << "partials come before the final";
    // Only finals are searched for foreign words; a partial that was later corrected does not fail
    // the test.
    const auto words = wordsOf(seen).split(QLatin1Char(' '));
    for (const auto& foreign : recording.foreignWords) EXPECT_FALSE(words.contains(foreign)) << foreign.toStdString();
  }

  if (helperEngine) {
    // A helper that dies: its channel shows it is reconnecting and starts a new helper by
    // itself, without a refresh.
    ASSERT_TRUE(waitUntil([&] { return manager->channelStatuses().at(channelA.id).helperPid.has_value(); }, 10s));
    // A copy from before the kill: afterwards the status may name no helper or already the new
    // one, and the old PID is needed for comparison.
    const auto before = manager->channelStatuses().at(channelA.id);
    const auto victim = *before.helperPid;
    helpers.insert(victim);
    ::kill(victim, SIGKILL);
    // The reconnecting state can be over between two polls, so a missing or different PID counts
    // as well; an empty optional compares unequal to victim.
    EXPECT_TRUE(waitUntil([&] {
      const auto status = manager->channelStatuses().at(channelA.id);
      return status.state == ActiveChannelState::reconnecting || status.helperPid != victim;
    }, 10s));
    EXPECT_TRUE(waitUntil([&] {
      const auto status = manager->channelStatuses().at(channelA.id);
      return status.state == ActiveChannelState::running && status.helperPid && *status.helperPid != victim;
    }, 10s));
    helpers.insert(*manager->channelStatuses().at(channelA.id).helperPid);
  }

  // Collects once more, so that a helper started since the first look is also checked after the
  // shutdown.
  for (const auto& [id, status] : manager->channelStatuses()) {
    if (status.helperPid) helpers.insert(*status.helperPid);
  }
  controller.prepareForShutdown();
  // Signal 0 delivers nothing and only asks whether the process exists. A zombie still exists and
  // would give 0, so -1 needs the helper to be both ended and waited for. There is no polling
  // here: prepareForShutdown must have finished that before it returns.
  for (auto pid : helpers) EXPECT_EQ(::kill(pid, 0), -1) << "helper " << pid << " is gone and reaped";
  // Also covers children that no channel status ever named.
  EXPECT_TRUE(childProcesses().empty());
}

// A source that stops delivering (its pipe is no longer fed: not even silence arrives) shows
// on its channel as no input while the channel keeps running; audio coming again clears it.
TEST_P(LocalChannelsEndToEnd, ADeadInputShowsAsNoInputUntilAudioReturns) {
  const auto engine = engineUnderTest();
  SCOPED_TRACE(engine.identifier().toStdString());
  PipeSource source(uniqueName(QStringLiteral("quorvel_e2e_dead_")), 1, 16000);
  ASSERT_TRUE(source.loaded());

  ActorRuntime runtime(4);
  const SpeechClient::Options clientOptions = helperClientOptions();
  auto recognizers = checkedRecognizers(runtime);
  auto context = std::make_shared<SpeechChannelContext>(SpeechChannelContext{runtime, recognizers, clientOptions});
  SpeechClientManager* manager = nullptr;
  QTemporaryDir dir;
  DataControllerServices services;
  services.settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("Quorvel.conf")), QSettings::IniFormat);
  auto watch = std::make_unique<AudioInputFinderWatcher>(std::make_unique<AudioInputFinder>());
  auto* finder = &watch->finder();
  services.deviceWatch = std::move(watch);
  services.makeSpeechChannelManager = [context, &manager](Transcript& transcript) {
    auto made = std::make_unique<SpeechClientManager>(transcript, context);
    manager = made.get();
    return made;
  };
  services.speechSynthesisFlag = [] { return false; };
  services.deviceSettle = 100ms;
  DataController controller(std::move(services));

  std::optional<AudioDeviceDescriptor> device;
  // The predicate copies the descriptor out as it searches, so the code below does not depend on
  // the finder's list staying unchanged.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& listed : finder->devices()) {
      if (listed.identifier == source.name()) device = listed;
    }
    return device.has_value();
  }, 10s));
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Dead");
  channel.speechLocale = LocaleIdentifier{QStringLiteral("en_US")};
  SessionConfiguration configuration;
  configuration.add(channel);
  configuration.assignInput(*device, device->inputChannels.front(), channel.id);
  controller.setSpeechEngine(engine);
  controller.setConfiguration(configuration);

  // Empty both when there is no manager yet and when the channel has nothing to report. The wait
  // for no input below succeeds only with a manager, so after it an empty result means the
  // condition is gone.
  const auto condition = [&] { return manager ? manager->channelCondition(channel.id) : std::nullopt; };
  const auto noInput = [&] {
    const auto now = condition();
    return now && now->kind == SpeechChannelCondition::Kind::noInput;
  };
  // Nothing is written: the channel runs, and says its input delivers nothing.
  ASSERT_TRUE(waitUntil(noInput, 90s));
  // The condition is reported beside the state and does not replace it: a channel without input
  // still counts as running.
  EXPECT_EQ(manager->channelStatuses().at(channel.id).state, ActiveChannelState::running);
  EXPECT_TRUE(controller.speechChannelCondition(channel.id).has_value());

  // Silence is audio: it clears the state.
  source.writePaced(std::vector<std::int16_t>(16000 * 4, 0), 1600, 100ms);
  // The zeros are 16000 * 4 = 64000 samples, 4 seconds of sound; 1600 samples are 100 ms at this
  // rate, so the pacing is that of a live source.
  EXPECT_TRUE(waitUntil([&] { return !condition().has_value(); }, 60s));
  EXPECT_EQ(manager->channelStatuses().at(channel.id).state, ActiveChannelState::running);
  // Shuts down while the source, the runtime and the settings directory still exist.
  controller.prepareForShutdown();
}

// A channel captures while its model loads; its status says when the model is in and what it
// hears is decoded. The in-process load is held at the gate, so "not yet" is seen for certain.
TEST_P(LocalChannelsEndToEnd, AChannelIsReadyOnceItsModelIsLoaded) {
  const bool helperEngine = GetParam();
  const auto engine = engineUnderTest();
  SCOPED_TRACE(engine.identifier().toStdString());
  PipeSource source(uniqueName(QStringLiteral("quorvel_e2e_ready_")), 1, 16000);
  ASSERT_TRUE(source.loaded());

  ActorRuntime runtime(4);
  const SpeechClient::Options clientOptions = helperClientOptions();
  auto recognizers = checkedRecognizers(runtime);
  // One slot only: while the test holds it, a model load that goes through this gate has to wait.
  recognizers->modelLoads = StartGate::create(1);
  auto held = std::make_shared<std::optional<StartGate::Slot>>();
  // Set by the coroutine on a runtime thread and polled by the test. It is stored after the slot,
  // so once the test reads true, the slot in held can be used.
  std::atomic<bool> holding{false};
  boost::asio::co_spawn(
      runtime.executor(),
      [gate = recognizers->modelLoads, held, &holding]() -> boost::asio::awaitable<void> {
        *held = co_await gate->acquire();
        holding = true;
      },
      boost::asio::detached);
  // No channel may start before this, or its load could take the single slot first.
  ASSERT_TRUE(waitUntil([&] { return holding.load(); }, 10s));
  auto context = std::make_shared<SpeechChannelContext>(SpeechChannelContext{runtime, recognizers, clientOptions});
  Transcript transcript;
  // Built without a controller, straight on the transcript, which is declared earlier and so
  // outlives it.
  SpeechClientManager manager(transcript, context);
  std::vector<std::pair<bool, QString>> updates;
  QObject::connect(&transcript, &Transcript::entryUpdated, [&](const TranscriptEntryPtr& entry) {
    updates.emplace_back(entry->inProgress(), entry->text());
  });

  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Ready");
  channel.speechLocale = LocaleIdentifier{QStringLiteral("en_US")};
  AudioDeviceDescriptor device;
  // The source's name is the device identifier, the same match the other tests make against the
  // finder's list; here the descriptor is filled in by hand.
  device.identifier = source.name();
  device.name = device.identifier;
  device.inputChannels.emplace_back(0, std::nullopt, 0);
  LocalAudioSource local;
  local.device = device;
  local.channel = AudioChannelDescriptor(0, std::nullopt, 0);
  channel.source = local;
  manager.setSpeechClients({channel}, LocaleIdentifier{QStringLiteral("en_US")}, engine, std::nullopt);

  // A channel that is no longer listed yields a default status where at() would throw, so the
  // lambda can also be polled after the channel is removed.
  const auto status = [&] {
    const auto statuses = manager.channelStatuses();
    const auto found = statuses.find(channel.id);
    return found == statuses.end() ? ActiveChannelStatus{} : found->second;
  };
  ASSERT_TRUE(waitUntil([&] { return recordStreamsFrom(source.name()) == 1; }, 30s)) << "the channel captures";
  EXPECT_EQ(status().state, ActiveChannelState::running);
  // Checked for the in-process engine alone; a helper loads its model in its own process, not
  // behind this gate, and may be ready already.
  if (!helperEngine) EXPECT_FALSE(status().modelReady) << "capturing, its model still waits at the gate";
  // This empties the optional, not the shared pointer: destroying the slot gives the place back
  // and lets the waiting load go on.
  held->reset();
  ASSERT_TRUE(waitUntil([&] { return status().modelReady; }, 60s)) << "the model is loaded";
  EXPECT_EQ(status().state, ActiveChannelState::running);

  source.write(withSilence(readSamples(goForwardRawPath()), 2.0));
  EXPECT_TRUE(waitUntil([&] { return wordsOf(updates).split(QLatin1Char(' ')).contains(QStringLiteral("forward")); },
                        60s))
      << wordsOf(updates).toStdString();
  EXPECT_TRUE(status().modelReady);

  // An empty list takes the channel away. It may vanish from the statuses or stay listed for a
  // while without a model, and the wait below accepts both.
  manager.setSpeechClients({}, LocaleIdentifier{QStringLiteral("en_US")}, engine, std::nullopt);
  EXPECT_TRUE(waitUntil([&] { return manager.channelStatuses().empty() || !status().modelReady; }, 30s))
      << "a stopped channel has no model loaded";
}

// Runs each test twice: true picks the helper engine, false the in-process one. The returned text
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Engines, LocalChannelsEndToEnd, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "HelperProcesses" : "InProcess"; });

}  // namespace
