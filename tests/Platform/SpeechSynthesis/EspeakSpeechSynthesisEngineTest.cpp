/*
 * Drives the speech engine through a delegate that records each callback as a line of text, such
 * as "start Standby.". The engine reports from its own thread, so the tests poll the recorded
 * events with a time limit instead of expecting them right after speak(). Voice lookup needs only
 * the installed voices, while the playback and cancelling tests also need a PulseAudio sink named
 * by an environment variable.
 */
#include "Platform/SpeechSynthesis/EspeakSpeechSynthesisEngine.h"

#include "Platform/SpeechSynthesis/SinkMonitor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

namespace quorvel {
namespace {

// Records what the synthesiser reports, from its thread.
class RecordingDelegate final : public SpeechSynthesisEngineDelegate {
 public:
  void didStart(const SpeechUtterance& u) override { add(QStringLiteral("start ") + u.text); }
  void didFinish(const SpeechUtterance& u) override { add(QStringLiteral("finish ") + u.text); }
  void didCancel(const SpeechUtterance& u) override { add(QStringLiteral("cancel ") + u.text); }
  void willSpeakRange(qsizetype start, qsizetype length, const SpeechUtterance& u) override {
    add(QStringLiteral("word ") + u.text.mid(start, length));
  }

  // Returns a copy made under the lock, so a test can walk through the events while the
  // synthesiser's thread adds more.
  QStringList events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Leaves out the word events, whose number depends on the text, so that starts, finishes and
  // cancels can be compared exactly. It reads through events() and must not take the lock itself,
  // because std::mutex cannot be locked twice by one thread.
  QStringList lifecycle() const {
    QStringList result;
    for (const auto& event : events()) {
      if (!event.startsWith(QStringLiteral("word "))) result << event;
    }
    return result;
  }

 private:
  void add(const QString& event) {
    std::lock_guard lock(mutex_);
    events_ << event;
  }
  mutable std::mutex mutex_;
  QStringList events_;
};

TEST(EspeakSpeechSynthesisEngineTest, FindsVoicesByIdentifierAndLanguage) {
  const EspeakSpeechSynthesisEngine engine;
  ASSERT_FALSE(engine.voices().empty());
  const auto american = engine.voice(QStringLiteral("gmw/en-US"));
  ASSERT_TRUE(american.has_value());
  EXPECT_EQ(engine.voiceForLanguage(QStringLiteral("en-US")), american);
  EXPECT_FALSE(engine.voice(QStringLiteral("no/such-voice")).has_value());
  EXPECT_FALSE(engine.voiceForLanguage(QStringLiteral("tlh")).has_value());
  EXPECT_TRUE(engine.defaultVoice().has_value());
}

TEST(EspeakSpeechSynthesisEngineTest, PlaysUtterancesInOrderIntoTheSoundServer) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_PULSE_SINK", "PulseAudio");
  const std::string sink = test::serviceEnvironment("QUORVEL_TEST_PULSE_SINK");
  // The monitor is opened before anything is spoken, so that the beginning of the speech is not
  // missed.
  test::SinkMonitor listener(sink);
  ASSERT_TRUE(listener.error().empty()) << listener.error();

  auto delegate = std::make_shared<RecordingDelegate>();
  EspeakSpeechSynthesisEngine engine(delegate, {QStringLiteral("quorvel-test"), QString::fromStdString(sink)});
  engine.speak({QStringLiteral("Guitar up in my mix."), engine.voice(QStringLiteral("gmw/en-US")), 0.5F});
  engine.speak({QStringLiteral("Standby."), std::nullopt, 1.0F});

  // Two utterances give four lifecycle events, a start and a finish each; waiting for fewer would
  // compare an incomplete list.
  ASSERT_TRUE(test::waitUntil([&] { return delegate->lifecycle().size() >= 4; }, std::chrono::seconds(20)))
      << delegate->events().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(delegate->lifecycle(), (QStringList{"start Guitar up in my mix.", "finish Guitar up in my mix.",
                                                "start Standby.", "finish Standby."}));
  EXPECT_TRUE(delegate->events().contains(QStringLiteral("word Guitar")));
  // Waits separately, because the monitor records on a thread of its own and may hear the sound
  // later than the delegate gets its events.
  EXPECT_TRUE(test::waitUntil([&] { return listener.heard(); }, std::chrono::seconds(30)))
      << "the sink's monitor heard only silence";
}

TEST(EspeakSpeechSynthesisEngineTest, DestroyingItCancelsWhatIsQueued) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_PULSE_SINK", "PulseAudio");
  const std::string sink = test::serviceEnvironment("QUORVEL_TEST_PULSE_SINK");
  auto delegate = std::make_shared<RecordingDelegate>();
  {
    // The inner block destroys the engine while the test keeps its own reference to the delegate,
    // whose events are read afterwards.
    EspeakSpeechSynthesisEngine engine(delegate, {QStringLiteral("quorvel-test"), QString::fromStdString(sink)});
    engine.speak({QStringLiteral("This sentence is long enough to still be playing when the engine goes away."),
                  std::nullopt, 0.0F});
    engine.speak({QStringLiteral("Never spoken."), std::nullopt, 0.5F});
    // The first utterance must have started before the block ends, or its cancel might come
    // without the start expected below.
    ASSERT_TRUE(test::waitUntil([&] { return !delegate->lifecycle().isEmpty(); }, std::chrono::seconds(10)));
  }
  // Read without waiting: both cancels must have been reported by the time the engine's destructor
  // returns.
  const auto lifecycle = delegate->lifecycle();
  ASSERT_EQ(lifecycle.size(), 3) << lifecycle.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(lifecycle[0].startsWith(QStringLiteral("start This")));
  EXPECT_TRUE(lifecycle[1].startsWith(QStringLiteral("cancel This")));
  EXPECT_EQ(lifecycle[2], QStringLiteral("cancel Never spoken."));
}

}  // namespace
}  // namespace quorvel
