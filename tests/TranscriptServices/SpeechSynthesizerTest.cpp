/*
 * Checks when the speech synthesizer speaks transcript entries, with which text, rate and voice,
 * and when it stays silent. A factory hands it a fake engine that adds each utterance to a list in
 * the fixture. Entries from the transcript arrive through queued calls, so a test adds an entry,
 * runs the queue and only then looks at the list. Following a transcript takes both launch() and
 * options that turn speech on, while speak() works without either.
 */
#include "Transcript/SpeechSynthesizer.h"

#include "Diagnostics/Features.h"
#include "Diagnostics/DiagnosticsClients.h"
#include "Platform/Diagnostics/SettingsFeatureFlags.h"
#include "ServicesTestSupport.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The platform synthesiser as the spoken output sees it: a few voices and a list of what
// it was asked to speak.
class FakeEngine final : public SpeechSynthesisEngine {
 public:
  // The list belongs to the fixture, so it can be read whatever happens to the engine, and it must
  // outlive the engine.
  explicit FakeEngine(std::vector<SpeechUtterance>* spoken) : spoken_(spoken) {}

  std::vector<SpeechVoice> voices() const override {
    return {{"gmw/en-US", "English (America)", "en-US", {"en-us", "en"}, {}},
            {"roa/es", "Spanish (Spain)", "es", {"es"}, {}}};
  }
  // Matches the whole identifier and gives nothing for an unknown one, without falling back to
  // another voice.
  std::optional<SpeechVoice> voice(const QString& identifier) const override {
    for (const auto& v : voices()) {
      if (v.identifier == identifier) return v;
    }
    return std::nullopt;
  }
  std::optional<SpeechVoice> voiceForLanguage(const QString& code) const override {
    // Uses the real matching rule on the fake voices, so the language cases below test that rule
    // too.
    return SpeechVoice::bestForLanguage(voices(), code);
  }
  // The English voice, which is what the case with neither identifier nor language expects.
  std::optional<SpeechVoice> defaultVoice() const override { return voices().front(); }
  void speak(const SpeechUtterance& utterance) override { spoken_->push_back(utterance); }

 private:
  std::vector<SpeechUtterance>* spoken_;
};

class SpeechSynthesizerTest : public ::testing::Test {
 protected:
  // The count shows when an engine is made and whether it is reused. The factory captures the
  // fixture, so it must not be called after the fixture is gone.
  SpeechSynthesizer::EngineFactory factory() {
    return [this](std::shared_ptr<SpeechSynthesisEngineDelegate> delegate) {
      ++enginesMade;
      EXPECT_NE(delegate, nullptr);
      return std::make_unique<FakeEngine>(&spoken);
    };
  }

  QStringList spokenTexts() const {
    QStringList texts;
    for (const auto& utterance : spoken) texts << utterance.text;
    return texts;
  }

  void say(const QString& text, bool inProgress = false) {
    transcript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), text, inProgress, channel,
                                TranscriptEntrySource::audio);
  }

  // Leaves the rate at its default of 0.5, which the test of option changes relies on.
  static SpeechSynthesisOptions enabled() {
    SpeechSynthesisOptions options;
    options.enable = true;
    return options;
  }

  // The synthesizers are locals of the test bodies, so they are destroyed before the transcript,
  // the list and the counter they use.
  Transcript transcript;
  QUuid channel = QUuid::createUuid();
  std::vector<SpeechUtterance> spoken;
  int enginesMade = 0;
};

TEST_F(SpeechSynthesizerTest, SpeaksOnlyWhenTheFlagWasOnAtLaunchAndTheUserTurnedItOn) {
  const struct {
    bool flag;
    bool enable;
    bool spoken;
  } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    // The list and the transcript are shared by the cases, so what an earlier case spoke has to go
    // first.
    spoken.clear();
    SpeechSynthesizer synthesizer(factory());
    synthesizer.launch(&transcript, c.flag);
    // Stays unspoken even with the flag on, because speech is off until the options enable it. The
    // check at the end also shows that enabling it later does not go back to this entry.
    say(QStringLiteral("Before any option change."));
    test::runQueuedCalls();
    EXPECT_TRUE(spoken.empty()) << "nothing is spoken right after launch";

    auto options = enabled();
    options.enable = c.enable;
    options.rate = 0.7F;  // a change even when enable stays off
    synthesizer.setOptions(options);
    say(QStringLiteral("Guitar up in my mix."));
    test::runQueuedCalls();
    EXPECT_EQ(spokenTexts(), c.spoken ? QStringList{"Guitar up in my mix."} : QStringList{})
        << "flag " << c.flag << " enable " << c.enable;
  }
}

TEST_F(SpeechSynthesizerTest, SpeaksFinishedEntriesOnlyAndPrefersTheTranslation) {
  SpeechSynthesizer synthesizer(factory());
  synthesizer.launch(&transcript, true);
  synthesizer.setOptions(enabled());
  EXPECT_EQ(enginesMade, 0) << "the platform synthesiser is made on first use";

  say(QStringLiteral("Stand"), true);
  say(QStringLiteral("Standby for"), true);
  test::runQueuedCalls();
  EXPECT_TRUE(spoken.empty()) << "partial results are never spoken";
  say(QStringLiteral("Standby for the cue."));
  test::runQueuedCalls();

  auto translated = TranscriptEntry::create(TranscriptEntrySource::typed, QDateTime::currentDateTimeUtc(),
                                            QStringLiteral("The cat is black."), channel);
  // With original, translation and restyled text all present, the translation is the one spoken.
  translated->setTranslatedText(QStringLiteral("El gato es negro."));
  translated->setTransformedText(QStringLiteral("Black, the cat is."));
  transcript.append(translated);
  transcript.publish(translated);
  // Empty text is not filtered out: it reaches the engine as an empty utterance, hence the "" in
  // the expected list.
  auto empty = TranscriptEntry::create(TranscriptEntrySource::typed, QDateTime::currentDateTimeUtc(), QString(), channel);
  transcript.append(empty);
  transcript.publish(empty);
  auto unpublished = TranscriptEntry::create(TranscriptEntrySource::typed, QDateTime::currentDateTimeUtc(),
                                             QStringLiteral("Appended only."), channel);
  // Appending alone does not trigger speech; an entry added this way is spoken only once it is
  // published.
  transcript.append(unpublished);
  test::runQueuedCalls();

  EXPECT_EQ(spokenTexts(), (QStringList{"Standby for the cue.", "El gato es negro.", ""}));
  EXPECT_EQ(enginesMade, 1);
}

TEST_F(SpeechSynthesizerTest, OptionChangesApplyToLaterEntriesAndEqualOptionsChangeNothing) {
  SpeechSynthesizer synthesizer(factory());
  synthesizer.launch(&transcript, true);
  QSignalSpy changes(&synthesizer, &SpeechSynthesizer::optionsChanged);
  synthesizer.setOptions(enabled());
  synthesizer.setOptions(enabled());
  // The second call passes equal options and so sends no signal. The slower rate and switching off
  // bring the count to 3 further down.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(synthesizer.isSubscribed());

  say(QStringLiteral("One."));
  // Run before the options change, so that "One." is spoken at the first rate.
  test::runQueuedCalls();
  auto slower = enabled();
  slower.rate = 0.2F;
  synthesizer.setOptions(slower);
  say(QStringLiteral("Two."));
  test::runQueuedCalls();
  auto off = enabled();
  off.enable = false;
  synthesizer.setOptions(off);
  say(QStringLiteral("Three."));
  test::runQueuedCalls();
  // Turning speech off ends the subscription, which is why "Three." is missing from the list.
  EXPECT_FALSE(synthesizer.isSubscribed());
  EXPECT_EQ(changes.count(), 3);
  ASSERT_EQ(spokenTexts(), (QStringList{"One.", "Two."}));
  EXPECT_FLOAT_EQ(spoken[0].rate, 0.5F);
  EXPECT_FLOAT_EQ(spoken[1].rate, 0.2F);
}

TEST_F(SpeechSynthesizerTest, ChoosesTheVoiceFromTheOptions) {
  // An identifier takes precedence over a language, and an unknown one gives no voice even though
  // "es" would have matched. "es-MX" finds the voice for "es", while "de" finds none; the default
  // voice is used only when neither is set.
  const struct {
    const char* name;
    std::optional<QString> voiceIdentifier;
    std::optional<QString> language;
    std::optional<QString> expectedVoice;
  } cases[] = {
      {"identifier", QStringLiteral("roa/es"), QStringLiteral("en-US"), QStringLiteral("roa/es")},
      {"unknown identifier, no fallback", QStringLiteral("nope"), QStringLiteral("es"), std::nullopt},
      {"language", std::nullopt, QStringLiteral("es-MX"), QStringLiteral("roa/es")},
      {"unknown language", std::nullopt, QStringLiteral("de"), std::nullopt},
      {"neither", std::nullopt, std::nullopt, QStringLiteral("gmw/en-US")},
  };
  SpeechSynthesizer synthesizer(factory());
  for (const auto& c : cases) {
    spoken.clear();
    SpeechSynthesisOptions options = enabled();
    options.voiceIdentifier = c.voiceIdentifier;
    options.language = c.language;
    options.rate = 0.25F;
    // Speaks directly, with no launch, transcript or queued calls involved, so the list can be
    // checked at once.
    synthesizer.speak(QStringLiteral("Hello"), options);
    ASSERT_EQ(spoken.size(), 1u) << c.name;
    // An utterance without a voice still reaches the engine, so a missing voice is compared as
    // nothing instead of being skipped.
    EXPECT_EQ(spoken[0].voice ? std::optional<QString>(spoken[0].voice->identifier) : std::nullopt, c.expectedVoice)
        << c.name;
    EXPECT_FLOAT_EQ(spoken[0].rate, 0.25F);
  }
}

TEST_F(SpeechSynthesizerTest, LaunchReadsTheSpeechSynthesisFlag) {
  QTemporaryDir dir;
  const struct {
    const char* name;
    std::optional<bool> stored;
    bool started;
  } cases[] = {{"default on", std::nullopt, true}, {"turned off", false, false}};
  for (const auto& c : cases) {
    auto settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("flags.ini")), QSettings::IniFormat);
    // Both cases use the same file, so it is emptied first; "default on" has to run with no stored
    // value at all.
    settings->clear();
    if (c.stored) settings->setValue(SettingsFeatureFlags::settingsKey(Features::flagKey(Features::Flag::speechSynthesis)), *c.stored);
    // Has to be in place before launch(), which reads the flag when none is passed in.
    DiagnosticsClients::setFeatureFlags(std::make_shared<SettingsFeatureFlags>(std::move(settings)));
    SpeechSynthesizer synthesizer(factory());
    synthesizer.launch(&transcript);
    EXPECT_EQ(synthesizer.hasStarted(), c.started) << c.name;
  }
  // The flags are set for the whole process, so they are removed here to keep later tests from
  // seeing them.
  DiagnosticsClients::setFeatureFlags(nullptr);
}

TEST_F(SpeechSynthesizerTest, AGoneTranscriptLeavesItUnsubscribed) {
  auto transient = std::make_unique<Transcript>();
  SpeechSynthesizer synthesizer(factory());
  synthesizer.launch(transient.get(), true);
  // The transcript goes away between launch and the first options. Turning speech on must then
  // notice that there is nothing left to follow, not use the old pointer.
  transient.reset();
  synthesizer.setOptions(enabled());
  EXPECT_FALSE(synthesizer.isSubscribed());
}

}  // namespace
}  // namespace quorvel
