#include "Platform/Speech/ModelAssetInventory.h"
#include "Platform/Speech/SpeechModelCatalog.h"
#include "Platform/Speech/RecordedSpeech.h"
#include "RecordedAudioSource.h"
#include "SpeechRecognition/Apple26SpeechRecognizer.h"
#include "SpeechRecognition/AppleSpeechRecognizer.h"
#include "SpeechRecognition/SpeechRecognizerFactory.h"
#include "SpeechTestSupport.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <iterator>
#include <mutex>

using namespace quorvel;
using namespace quorvel::test;
using Kind = SpeechRecognizerError::Kind;

namespace {

std::vector<int16_t> goForward() { return readSamples(goForwardRawPath()); }

std::vector<int16_t> silence(double seconds) { return std::vector<int16_t>(static_cast<std::size_t>(seconds * 16000), 0); }

std::vector<int16_t> concat(std::initializer_list<std::vector<int16_t>> parts) {
  std::vector<int16_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct RecognizerFixture {
  ActorRuntime runtime{2};
  std::shared_ptr<AudioSourceLog> audio = std::make_shared<AudioSourceLog>();
  std::shared_ptr<SpeechRecognizerEnvironment> environment;

  explicit RecognizerFixture(RecordedInput input, SpeechModelCatalog catalog = SpeechModelCatalog()) {
    environment = SpeechRecognizerEnvironment::make(runtime, recordedInputs(std::move(input), audio));
    environment->modelCheck = std::make_shared<SpeechModelCheck>(builtHelperProgram());
    environment->catalog = catalog;
    environment->reservations =
        LocaleReservationManager::create(runtime, std::make_shared<ModelAssetInventory>(catalog));
  }
  std::optional<int> reservations(const QString& locale) {
    return await(runtime, environment->reservations->reservationCount(locale));
  }
};

SpeechRecognizerConfiguration configuration(SpeechEngine engine, std::optional<QString> locale = QString("en_US")) {
  return SpeechRecognizerConfiguration("test-device", 0, std::move(locale), engine);
}

// The first `count` final results of a run that goes on; fewer when none come for 30 s.
std::vector<SpeechRecognizerResult> firstFinals(SpeechResultStream& stream, std::size_t count) {
  std::vector<SpeechRecognizerResult> finals;
  waitUntil([&] {
    while (auto next = stream.tryNext()) {
      if (!next->inProgress) finals.push_back(*next);
    }
    return finals.size() >= count;
  }, std::chrono::seconds(30));
  return finals;
}

const std::vector<SpeechEngine> kEngines = {SpeechEngine::apple(), SpeechEngine::apple26(true)};

}  // namespace

TEST(SpeechRecognizers, RecordedCommandGivesPartialsThenTheFinalWords) {
  for (const auto& engine : kEngines) {
    SCOPED_TRACE(engine.name().toStdString());
    for (auto ending : {AudioEnding::finish, AudioEnding::stopPayload}) {
      // Trailing silence lets voice activity end the utterance; without it the end of audio does.
      for (const auto& samples : {concat({goForward(), silence(1.0)}), goForward()}) {
        RecognizerFixture fixture(RecordedInput{samples, ending});
        auto recognizer = makeSpeechRecognizer(engine, fixture.environment);
        const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        auto stream = await(fixture.runtime, recognizer->start(configuration(engine, std::nullopt)));
        ASSERT_TRUE(stream.has_value()) << stream.error().description().toStdString();
        const auto collected = collect(**stream);
        EXPECT_TRUE(collected.ended);
        EXPECT_FALSE(collected.error.has_value());
        ASSERT_GE(collected.results.size(), 2u);
        EXPECT_TRUE(collected.results.front().inProgress);
        const auto& last = collected.results.back();
        EXPECT_FALSE(last.inProgress) << "a final result is never reported as in progress";
        EXPECT_EQ(last.text, "go forward ten meters");
        EXPECT_EQ(collected.finals().size(), 1u);
        EXPECT_GE(last.timestamp, before - 1);
        EXPECT_EQ(fixture.audio->lastShared.load(), !engine.requiresSubprocess());
        await(fixture.runtime, recognizer->stop());
        EXPECT_EQ(fixture.reservations("en_US"), std::nullopt);
      }
    }
  }
}

// A pause settles what was said so far; the run goes on until it is stopped.
TEST(SpeechRecognizers, EachPauseSettlesASegmentAndTheRunGoesOn) {
  const auto twice = concat({goForward(), silence(1.5), goForward(), silence(1.0)});
  for (const auto& engine : kEngines) {
    SCOPED_TRACE(engine.name().toStdString());
    RecognizerFixture fixture(RecordedInput{twice, AudioEnding::never});
    auto recognizer = makeSpeechRecognizer(engine, fixture.environment);
    auto stream = await(fixture.runtime, recognizer->start(configuration(engine)));
    ASSERT_TRUE(stream.has_value());
    const auto finals = firstFinals(**stream, 2);
    ASSERT_EQ(finals.size(), 2u);
    EXPECT_EQ(finals[0].text, "go forward ten meters");
    EXPECT_EQ(finals[1].text, "go forward ten meters");
    EXPECT_LT(finals[0].timestamp, finals[1].timestamp);
    EXPECT_FALSE((*stream)->isFinished()) << "the run goes on until stopped";
    // Only the in-process engine reserves its locale.
    const std::optional<int> reserved = engine.requiresSubprocess() ? std::nullopt : std::optional<int>(1);
    EXPECT_EQ(fixture.reservations("en_US"), reserved);
    await(fixture.runtime, recognizer->stop());
    EXPECT_TRUE((*stream)->isFinished());
    EXPECT_FALSE((*stream)->error().has_value());
    EXPECT_EQ(fixture.audio->stopped.load(), 1);
    EXPECT_EQ(fixture.reservations("en_US"), std::nullopt);
  }
}

TEST(SpeechRecognizers, FailuresEndTheStreamWithTheErrorAndStopCapture) {
  struct Case {
    const char* name;
    RecordedInput input;
    Kind expected;
  };
  const std::vector<Case> cases = {
      {"audio open failed", {goForward(), AudioEnding::finish, SpeechRecognizerError::of(Kind::noDevice, "gone")},
       Kind::noDevice},
      {"input failed while running", {silence(0.5), AudioEnding::failure, std::nullopt}, Kind::audioInputFailed},
  };
  for (const auto& engine : kEngines) {
    for (const auto& c : cases) {
      SCOPED_TRACE(engine.name().toStdString() + ": " + c.name);
      RecognizerFixture fixture(c.input);
      auto recognizer = makeSpeechRecognizer(engine, fixture.environment);
      auto stream = await(fixture.runtime, recognizer->start(configuration(engine)));
      ASSERT_TRUE(stream.has_value());
      const auto collected = collect(**stream);
      EXPECT_TRUE(collected.ended);
      ASSERT_TRUE(collected.error.has_value());
      EXPECT_EQ(collected.error->kind, c.expected);
      EXPECT_TRUE(waitUntil([&] { return fixture.audio->stopped.load() == fixture.audio->started.load(); }));
      EXPECT_TRUE(waitUntil([&] { return !fixture.reservations("en_US").has_value(); }))
          << "a failed run gives its locale back";
    }
  }
}

// A locale without an installed model never falls back to another language: the
// start fails, nothing stays captured and nothing stays reserved. A locale that has no
// model is refused before any capture; one whose model is found damaged only once the
// capture is open (it opens beside the check) closes that capture again.
TEST(SpeechRecognizers, LocaleWithoutAModelFailsToStartWithoutCapturing) {
  QTemporaryDir models;  // xx_YY is supported there, but its model files are missing
  ASSERT_TRUE(models.isValid());
  ASSERT_TRUE(QDir(models.path()).mkpath("xx-yy/xx-yy"));
  const SpeechModelCatalog installed;  // Debian's en_US
  const SpeechModelCatalog none(QStringLiteral("/nonexistent-models"));
  const SpeechModelCatalog incomplete(models.path());
  // xx_YY's model files are all there, but hold nothing a decoder can load (PocketSphinx would
  // end the process; the in-process engine tries the model in a child first).
  QTemporaryDir garbage;
  ASSERT_TRUE(garbage.isValid() && installDamagedModel(garbage.path(), false));
  const SpeechModelCatalog corrupt(garbage.path());
  const auto apple = SpeechEngine::apple();
  const auto apple26 = SpeechEngine::apple26(true);
  struct Case {
    const char* name;
    const SpeechModelCatalog& catalog;
    std::optional<QString> locale;
    SpeechEngine engine;
    Kind expected;
  };
  const std::vector<Case> cases = {
      {"unknown locale", installed, QString("xx_YY"), apple, Kind::languageModelMissing},
      {"unknown locale", installed, QString("xx_YY"), apple26, Kind::languageModelMissing},
      {"language without a model", installed, QString("fr"), apple, Kind::languageModelMissing},
      {"language without a model", installed, QString("fr_FR"), apple26, Kind::languageModelMissing},
      {"no models, default locale", none, std::nullopt, apple, Kind::languageModelMissing},
      {"no models, default locale", none, std::nullopt, apple26, Kind::languageModelMissing},
      {"model files missing", incomplete, QString("xx_YY"), apple, Kind::languageModelMissing},
      {"model files missing", incomplete, QString("xx_YY"), apple26, Kind::languageModelMissing},
      {"model files corrupt", corrupt, QString("xx_YY"), apple26, Kind::recognizerModelNotAvailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine.name().toStdString() + ": " + c.name);
    RecognizerFixture fixture(RecordedInput{goForward()}, c.catalog);
    auto recognizer = makeSpeechRecognizer(c.engine, fixture.environment);
    auto stream = await(fixture.runtime, recognizer->start(configuration(c.engine, c.locale)));
    ASSERT_FALSE(stream.has_value());
    EXPECT_EQ(stream.error().kind, c.expected);
    if (c.locale) {
      EXPECT_TRUE(stream.error().description().contains(*c.locale)) << stream.error().description().toStdString();
    }
    if (c.expected == Kind::languageModelMissing) EXPECT_EQ(fixture.audio->created.load(), 0);
    EXPECT_TRUE(waitUntil([&] { return fixture.audio->stopped.load() == fixture.audio->started.load(); }))
        << "a capture opened for a start that failed is closed";
    EXPECT_EQ(fixture.reservations("en_US"), std::nullopt);
    EXPECT_EQ(fixture.reservations("xx_YY"), std::nullopt);
    await(fixture.runtime, recognizer->stop());
  }
}

namespace {

// A device input the test speaks into as it goes. Like the device's shared capture it keeps
// only its newest few buffers: audio nobody takes in time is gone.
struct SpokenInput {
  std::mutex mutex;
  std::shared_ptr<SpeechAudioStream> stream;
  std::atomic<int> stopped{0};

  std::shared_ptr<SpeechAudioStream> open() {
    std::lock_guard lock(mutex);
    return stream;
  }

  class Source : public SpeechAudioSource {
   public:
    explicit Source(std::shared_ptr<SpokenInput> input) : input_(std::move(input)) {}
    ~Source() override { stop(); }
    boost::asio::awaitable<tl::expected<std::shared_ptr<SpeechAudioStream>, SpeechRecognizerError>> start() override {
      auto stream = std::make_shared<SpeechAudioStream>(4);
      std::lock_guard lock(input_->mutex);
      input_->stream = stream;
      co_return stream;
    }
    void stop() override {
      std::lock_guard lock(input_->mutex);
      if (!input_->stream) return;
      input_->stream->finish();
      input_->stream.reset();
      ++input_->stopped;
    }

   private:
    std::shared_ptr<SpokenInput> input_;
  };

  static SpeechAudioSourceFactory factory(std::shared_ptr<SpokenInput> input) {
    return [input](const SpeechRecognizerConfiguration&, bool) { return std::make_unique<Source>(input); };
  }
};

}  // namespace

// The capture opens as the run starts, not once its model has loaded (a device that appears is
// heard from its first moment): what is said while the model loads is taken from the device
// meanwhile and reaches the transcript. A model that then fails to load fails the start as
// before, and the capture it opened is closed.
TEST(Apple26SpeechRecognizer, CapturesWhileItsModelLoadsAndKeepsWhatWasSaidMeanwhile) {
  using LoadResult = tl::expected<std::unique_ptr<SpeechAnalyzer>, SpeechAnalyzerError>;
  const auto engine = SpeechEngine::apple26(true);
  const auto spoken = concat({goForward(), silence(1.0)});
  for (const bool loads : {true, false}) {
    SCOPED_TRACE(loads ? "the model loads" : "the model fails to load");
    RecognizerFixture fixture(RecordedInput{{}});
    auto input = std::make_shared<SpokenInput>();
    fixture.environment->audioSources = SpokenInput::factory(input);
    // The load goes on until the test lets it end.
    std::promise<void> loadBegan;
    std::promise<void> finishLoad;
    auto loadMayEnd = finishLoad.get_future().share();
    fixture.environment->loadModel = [&loadBegan, loadMayEnd, loads](const SpeechModel& model,
                                                                     SpeechAnalyzer::Options options) -> LoadResult {
      loadBegan.set_value();
      loadMayEnd.wait();
      if (!loads) return tl::unexpected(SpeechAnalyzerError{SpeechAnalyzerError::Kind::decoderUnavailable, "cut short"});
      return SpeechAnalyzer::create(model, options);
    };
    auto recognizer = makeSpeechRecognizer(engine, fixture.environment);
    auto start = boost::asio::co_spawn(fixture.runtime.executor(), recognizer->start(configuration(engine)),
                                       boost::asio::use_future);
    ASSERT_EQ(loadBegan.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_TRUE(waitUntil([&] { return input->open() != nullptr; })) << "the capture is open while the model loads";
    for (std::size_t at = 0; at < spoken.size(); at += kSpeechSampleRate / 10) {
      const auto end = std::min(spoken.size(), at + kSpeechSampleRate / 10);
      const auto stream = input->open();
      ASSERT_TRUE(stream);
      stream->push(SpeechAudioBuffer{std::vector<int16_t>(spoken.begin() + at, spoken.begin() + end), 0});
      ASSERT_TRUE(waitUntil([&] { return stream->size() == 0; })) << "taken from the device while the model loads";
    }
    EXPECT_NE(start.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the start waits for the model";
    finishLoad.set_value();
    auto stream = start.get();
    if (!loads) {
      ASSERT_FALSE(stream.has_value());
      EXPECT_EQ(stream.error().kind, Kind::recognizerModelNotAvailable);
      EXPECT_TRUE(stream.error().description().contains("cut short")) << stream.error().description().toStdString();
      EXPECT_EQ(input->stopped.load(), 1);
      EXPECT_EQ(input->open(), nullptr);
      EXPECT_EQ(fixture.reservations("en_US"), std::nullopt);
      continue;
    }
    ASSERT_TRUE(stream.has_value()) << stream.error().description().toStdString();
    QStringList heard;
    EXPECT_TRUE(waitUntil([&] {
      while (auto next = (*stream)->tryNext()) {
        if (!next->inProgress && !next->text.isEmpty()) heard << next->text;
      }
      return !heard.isEmpty();
    }, std::chrono::seconds(30)));
    EXPECT_EQ(heard.join(' '), "go forward ten meters");
    EXPECT_FALSE((*stream)->isFinished()) << "the run goes on with the live capture";
    await(fixture.runtime, recognizer->stop());
    EXPECT_EQ(input->stopped.load(), 1);
  }
}

// A source that stops delivering in the middle of a word ("go for…") and stays open: the
// utterance under way becomes final about the end-of-speech hangover later, not when audio
// resumes (which may be never); the run goes on.
TEST(SpeechRecognizers, AnUtteranceWhoseSourceStallsBecomesFinal) {
  auto cut = goForward();
  cut.resize(cut.size() * 11 / 20);
  for (const auto& engine : kEngines) {
    SCOPED_TRACE(engine.name().toStdString());
    RecognizerFixture fixture(RecordedInput{cut, AudioEnding::never});
    auto recognizer = makeSpeechRecognizer(engine, fixture.environment);
    auto stream = await(fixture.runtime, recognizer->start(configuration(engine)));
    ASSERT_TRUE(stream.has_value());
    std::optional<SpeechRecognizerResult> final;
    std::optional<std::chrono::steady_clock::time_point> lastPartial;
    ASSERT_TRUE(waitUntil([&] {
      while (auto next = (*stream)->tryNext()) {
        if (next->inProgress) lastPartial = std::chrono::steady_clock::now();
        if (!next->inProgress) final = *next;
      }
      return final.has_value();
    }, std::chrono::seconds(30))) << "the stalled utterance stays in progress";
    EXPECT_TRUE(final->text.startsWith("go")) << final->text.toStdString();
    ASSERT_TRUE(lastPartial.has_value()) << "it was in progress first";
    const double late = std::chrono::duration<double>(std::chrono::steady_clock::now() - *lastPartial).count();
    EXPECT_LT(late, 10.0) << "final within seconds of the stall";
    EXPECT_FALSE((*stream)->isFinished()) << "the run goes on";
    await(fixture.runtime, recognizer->stop());
  }
}

// Audio from a source that does not date it, all heard while the model loads, keeps its order
// in time: a later segment is dated later by the audio between them.
TEST(SpeechRecognizers, AudioHeardWhileTheModelLoadsIsDatedInTheOrderItWasHeard) {
  const auto first = concat({goForward(), silence(1.5)});
  RecognizerFixture fixture(RecordedInput{concat({first, goForward(), silence(1.0)}), AudioEnding::never});
  // The model is there only once the whole recording has been read, so all of it is held.
  fixture.environment->loadModel = [audio = fixture.audio](const SpeechModel& model, SpeechAnalyzer::Options options) {
    waitUntil([&] { return audio->unread() == 0; }, std::chrono::seconds(30));
    return SpeechAnalyzer::create(model, options);
  };
  const auto engine = SpeechEngine::apple26(true);
  auto recognizer = makeSpeechRecognizer(engine, fixture.environment);
  auto stream = await(fixture.runtime, recognizer->start(configuration(engine)));
  ASSERT_TRUE(stream.has_value());
  const auto finals = firstFinals(**stream, 2);
  ASSERT_EQ(finals.size(), 2u);
  const double between = static_cast<double>(first.size()) / kSpeechSampleRate;
  EXPECT_NEAR(finals[1].timestamp - finals[0].timestamp, between, 0.3) << "the second segment began that much later";
  await(fixture.runtime, recognizer->stop());
}

// No locale, a bare language, other spellings and the C locale all stand for the
// installed en_US model.
// A source that delivered nothing for a minute (a pipe nobody writes to), then speech: the
// entry is dated when the speech was captured, not a minute earlier, on both engines.
TEST(SpeechRecognizers, ResultsAreDatedWhenTheirSpeechWasCaptured) {
  const auto lead = silence(1.0);
  const auto audio = concat({lead, goForward(), silence(1.0)});
  constexpr double kCaptured = 1.8e9;  // the first sample's capture time
  // The first final's date, with `pause` seconds of no audio between the lead and the speech.
  auto finalTimestamp = [&](const SpeechEngine& engine, double pause) {
    RecordedInput input{audio, AudioEnding::never};
    input.capturedAt = [&, pause](std::size_t sample) {
      const double at = kCaptured + static_cast<double>(sample) / kSpeechSampleRate;
      return sample >= lead.size() ? at + pause : at;
    };
    RecognizerFixture fixture(std::move(input));
    auto recognizer = makeSpeechRecognizer(engine, fixture.environment);
    auto stream = await(fixture.runtime, recognizer->start(configuration(engine)));
    EXPECT_TRUE(stream.has_value());
    const auto finals = firstFinals(**stream, 1);
    EXPECT_EQ(finals.size(), 1u);
    await(fixture.runtime, recognizer->stop());
    return finals.empty() ? 0.0 : finals.front().timestamp;
  };
  for (const auto& engine : kEngines) {
    SCOPED_TRACE(engine.name().toStdString());
    const double continuous = finalTimestamp(engine, 0);
    // The recording's speech begins half a second in.
    const double onset = kCaptured + static_cast<double>(lead.size()) / kSpeechSampleRate + 0.5;
    EXPECT_NEAR(continuous, onset, 0.5) << "dated at the speech onset";
    const double afterAMinute = finalTimestamp(engine, 60);
    EXPECT_NEAR(afterAMinute, onset + 60, 0.5) << "dated at the speech onset after a minute of no audio";
  }
}

TEST(SpeechRecognizers, LocalesThatStandForAnInstalledModelStart) {
  const std::vector<std::optional<QString>> locales = {
      std::nullopt, QString(), QString("en"), QString("en-us"), QString("en_US.UTF-8"), QString("C"), QString("POSIX")};
  for (const auto& engine : kEngines) {
    for (const auto& locale : locales) {
      SCOPED_TRACE(engine.name().toStdString() + ": " + locale.value_or("(none)").toStdString());
      RecognizerFixture fixture(RecordedInput{silence(0.5), AudioEnding::never});
      auto recognizer = makeSpeechRecognizer(engine, fixture.environment);
      auto stream = await(fixture.runtime, recognizer->start(configuration(engine, locale)));
      ASSERT_TRUE(stream.has_value()) << stream.error().description().toStdString();
      if (!engine.requiresSubprocess()) EXPECT_EQ(fixture.reservations("en_US"), 1);
      await(fixture.runtime, recognizer->stop());
      EXPECT_TRUE((*stream)->isFinished());
    }
  }
}

TEST(Apple26SpeechRecognizer, RestartsAndDestructionKeepReservationsExact) {
  RecognizerFixture fixture(RecordedInput{goForward(), AudioEnding::never});
  auto recognizer = makeSpeechRecognizer(SpeechEngine::apple26(true), fixture.environment);
  auto first = await(fixture.runtime, recognizer->start(configuration(SpeechEngine::apple26(true))));
  auto second = await(fixture.runtime, recognizer->start(configuration(SpeechEngine::apple26(true))));
  ASSERT_TRUE(first && second);
  EXPECT_TRUE((*first)->isFinished()) << "starting again ends the previous run";
  EXPECT_EQ(fixture.reservations("en_US"), 1);

  // Another recogniser on the same locale counts too; dropping it without stop gives it back.
  auto other = makeSpeechRecognizer(SpeechEngine::apple26(true), fixture.environment);
  ASSERT_TRUE(await(fixture.runtime, other->start(configuration(SpeechEngine::apple26(true)))).has_value());
  EXPECT_EQ(fixture.reservations("en_US"), 2);
  other.reset();
  EXPECT_TRUE(waitUntil([&] { return fixture.reservations("en_US") == 1; }));
  await(fixture.runtime, recognizer->stop());
  EXPECT_EQ(fixture.reservations("en_US"), std::nullopt);
  await(fixture.runtime, recognizer->stop());  // idle: nothing happens
}

// Channels started together load their models side by side, a bounded number at a time;
// each run keeps its own outcome: the ones with a model hear their command, the one whose
// model is damaged reports that, and every reservation is given back.
TEST(Apple26SpeechRecognizer, RunsStartedTogetherKeepTheirOwnOutcomes) {
  // en_US is Debian's model; xx_YY's files are there but hold nothing a decoder can load.
  QTemporaryDir models;
  ASSERT_TRUE(models.isValid() && installDamagedModel(models.path(), true));
  RecognizerFixture fixture(RecordedInput{concat({goForward(), silence(1.0)})}, SpeechModelCatalog(models.path()));
  fixture.environment->modelLoads = StartGate::create(2);

  const std::vector<QString> locales{"en_US", "xx_YY", "en_US", "en_US", "en_US"};
  std::vector<std::shared_ptr<SpeechRecognizer>> recognizers;
  std::vector<std::future<SpeechRecognizer::StartResult>> starts;
  for (const auto& locale : locales) {
    recognizers.push_back(makeSpeechRecognizer(SpeechEngine::apple26(true), fixture.environment));
    starts.push_back(boost::asio::co_spawn(fixture.runtime.executor(),
                                           recognizers.back()->start(configuration(SpeechEngine::apple26(true), locale)),
                                           boost::asio::use_future));
  }
  for (std::size_t i = 0; i < locales.size(); ++i) {
    SCOPED_TRACE(QStringLiteral("run %1 (%2)").arg(i).arg(locales[i]).toStdString());
    auto stream = starts[i].get();
    if (locales[i] == "xx_YY") {
      ASSERT_FALSE(stream.has_value());
      EXPECT_EQ(stream.error().kind, Kind::recognizerModelNotAvailable);
      EXPECT_TRUE(stream.error().description().contains("xx_YY")) << stream.error().description().toStdString();
      continue;
    }
    ASSERT_TRUE(stream.has_value()) << stream.error().description().toStdString();
    const auto collected = collect(**stream);
    EXPECT_FALSE(collected.error.has_value());
    EXPECT_EQ(collected.finalText(), "go forward ten meters");
  }
  for (auto& recognizer : recognizers) await(fixture.runtime, recognizer->stop());
  EXPECT_EQ(fixture.reservations("en_US"), std::nullopt);
  EXPECT_EQ(fixture.reservations("xx_YY"), std::nullopt);
}

namespace {

struct Clip {
  QString file;
  QString reference;
};

std::vector<Clip> libriVoxClips() {
  std::vector<Clip> clips;
  QFile transcription(testDataDirectory() + "/librivox/transcription");
  if (!transcription.open(QIODevice::ReadOnly)) return clips;
  static const QRegularExpression line(R"(^<s>\s*(.*?)\s*</s>\s*\((\S+)\))");
  for (const auto& raw : QString::fromUtf8(transcription.readAll()).split('\n', Qt::SkipEmptyParts)) {
    const auto match = line.match(raw.trimmed());
    if (match.hasMatch()) clips.push_back({testDataDirectory() + "/librivox/" + match.captured(2) + ".wav", match.captured(1)});
  }
  return clips;
}

}  // namespace

TEST(Apple26SpeechRecognizer, LibriVoxWordErrorRateIsBounded) {
  const auto clips = libriVoxClips();
  ASSERT_EQ(clips.size(), 5u);
  QStringList reference, hypothesis;
  for (const auto& clip : clips) {
    RecognizerFixture fixture(RecordedInput{concat({readSamples(clip.file), silence(0.5)}), AudioEnding::finish});
    auto recognizer = makeSpeechRecognizer(SpeechEngine::apple26(false), fixture.environment);
    auto stream = await(fixture.runtime, recognizer->start(configuration(SpeechEngine::apple26(false))));
    ASSERT_TRUE(stream.has_value());
    const auto collected = collect(**stream);
    ASSERT_TRUE(collected.ended);
    reference << words(clip.reference);
    hypothesis << words(collected.finalText());
  }
  const double wer = wordErrorRate(reference, hypothesis);
  RecordProperty("wer", std::to_string(wer));
  EXPECT_LT(wer, 0.45) << hypothesis.join(' ').toStdString();
}

TEST(WordErrorRate, CountsEdits) {
  EXPECT_DOUBLE_EQ(wordErrorRate(words("go forward ten meters"), words("go forward ten meters")), 0.0);
  EXPECT_DOUBLE_EQ(wordErrorRate(words("go forward ten meters"), words("go for ten meters")), 0.25);
  EXPECT_DOUBLE_EQ(wordErrorRate(words("go forward ten meters"), words("go forward")), 0.5);
  EXPECT_DOUBLE_EQ(wordErrorRate(words("a b"), words("x a b")), 0.5);
}

// A reader far behind its recogniser (a busy main thread, a backlog analysed at once after the
// model loaded) loses only results a later one replaces: every final and every input note
// arrives, in order, and so do the newest partials.
TEST(SpeechResultStream, AReaderThatFallsBehindLosesOnlyReplacedPartials) {
  auto stream = makeSpeechResultStream();
  std::vector<SpeechRecognizerResult> pushed;
  for (int utterance = 0; utterance < 30; ++utterance) {
    for (int partial = 0; partial < 12; ++partial) {
      pushed.push_back({true, 1.0 * utterance, QStringLiteral("u%1 p%2").arg(utterance).arg(partial), std::nullopt});
    }
    pushed.push_back({false, 1.0 * utterance, QStringLiteral("u%1").arg(utterance), std::nullopt});
    if (utterance == 10) pushed.push_back(SpeechRecognizerResult::inputNote(false));
  }
  for (const auto& result : pushed) ASSERT_TRUE(stream->push(result));
  ASSERT_GT(pushed.size(), kSpeechResultStreamCapacity * 3);

  std::vector<SpeechRecognizerResult> read;
  while (auto next = stream->tryNext()) read.push_back(*next);
  EXPECT_EQ(read.size(), kSpeechResultStreamCapacity);
  std::vector<SpeechRecognizerResult> kept;
  std::copy_if(pushed.begin(), pushed.end(), std::back_inserter(kept),
               [](const auto& result) { return !result.inProgress || result.noInput; });
  std::vector<SpeechRecognizerResult> readKept;
  std::copy_if(read.begin(), read.end(), std::back_inserter(readKept),
               [](const auto& result) { return !result.inProgress || result.noInput; });
  EXPECT_EQ(readKept, kept) << "every final and note, in order";
  EXPECT_EQ(read.back(), pushed.back());
  EXPECT_EQ(read[read.size() - 2], pushed[pushed.size() - 2]) << "the newest partials are kept";
  EXPECT_EQ(stream->droppedCount(), pushed.size() - read.size());
}
