/*
 * Drives translation, spoken output and restyling of transcript entries through a real data
 * controller, and checks what ends up on the entry or at the audio sink. A test first stores
 * settings with a short-lived controller, then launches a second one over the same harness with
 * the output services joined to it. Text sent to the stored channel becomes a transcript entry,
 * and the test watches that entry or the service working on it. Storing has to come before
 * launching, and switches that are not stored, such as speech and the language mode, are set after
 * it.
 */
#include "App/TranscriptOutputServices.h"

#include "CommonHelpers/ActorRuntime.h"
#include "Data/DataTestSupport.h"
#include "Platform/LanguageModel/LanguageModel.h"
#include "Platform/SpeechSynthesis/SinkMonitor.h"
#include "Transcript/SpeechSynthesizer.h"
#include "Transcript/TranslationBatchDriver.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Answers every prompt at once, the same way.
class PirateModel final : public LanguageModel {
 public:
  LanguageModelAvailability availability() const override { return LanguageModelAvailability::available(); }
  std::unique_ptr<LanguageModelSession> makeSession(const QString&) override { return std::make_unique<Session>(); }

 private:
  class Session final : public LanguageModelSession {
   public:
    // The completion runs inside this call, before it returns, so the caller must be ready for its
    // result while still on its own stack.
    void respond(const QString&, const GenerationOptions&, Completion completion) override {
      completion(QStringLiteral("Arr, top o' the mornin'."));
    }
  };
};

// The application's transcript output over a data controller with stored settings.
class TranscriptOutputServicesTest : public ::testing::Test {
 protected:
  test::ControllerHarness harness;
  ActorRuntime runtime{1};
  // One object serves both storing and sending, so its random id is the same in the stored
  // configuration and in the target of a message.
  CommunicationChannel channel{QUuid::createUuid()};
  std::unique_ptr<TranscriptOutputServices> output;
  // Declared last and so destroyed first: the controller goes while the output attached to it
  // still exists, and the output goes before the runtime it was built on.
  std::unique_ptr<DataController> data;

  TranscriptOutputServicesTest() {
    channel.name = QStringLiteral("Stage");
    channel.speechLocale = LocaleIdentifier{QStringLiteral("en_US")};
  }

  // What the previous run stored: the channel, and translation as given.
  void store(bool translate) {
    auto writer = harness.make();
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Show"));
    configuration.add(channel);
    writer->setConfiguration(configuration);
    writer->setTranslationEnable(translate);
    writer->setTranslationLanguage(LanguageIdentifier{QStringLiteral("es"), std::nullopt, std::nullopt});
    // Saved explicitly because the writer is destroyed when this method returns, and the launched
    // controller has to find these values.
    writer->save(true);
  }

  // Starts the controller the way the application does.
  void launch(TranscriptOutputServices::Options options, DataControllerServices services) {
    output = std::make_unique<TranscriptOutputServices>(runtime, std::move(options));
    // The order is fixed: the output adds itself to the services before they are moved into the
    // controller, and can attach only once that controller exists.
    output->addTo(services);
    data = std::make_unique<DataController>(std::move(services));
    output->attach(*data);
  }

  // Nothing waits here: the entry must already be in the transcript when the send returns, or the
  // last entry would be an older one or none.
  TranscriptEntryPtr say(const QString& text) {
    data->sendTextToChannel(text, ChannelTarget::item(channel.id));
    return data->transcript().entries().last();
  }
};

TEST_F(TranscriptOutputServicesTest, WithTranslationOnInTheSettingsAFinishedEntryIsTranslated) {
  store(true);
  launch({}, harness.services());
  ASSERT_NE(output->translationBatches(), nullptr) << "Apertium is not installed";
  EXPECT_TRUE(output->translationBatches()->isPolling());

  // The settings page's language list.
  ASSERT_TRUE(test::waitUntil([&] { return data->translationLanguagesHaveLoaded(); }));
  EXPECT_TRUE(data->availableTranslationLanguages().contains(
      LanguageIdentifier{QStringLiteral("es"), std::nullopt, std::nullopt}));

  const auto entry = say(QStringLiteral("Good morning."));
  ASSERT_TRUE(test::waitUntil([&] { return entry->translatedText().has_value(); }, 60s));
  EXPECT_EQ(*entry->translatedText(), QStringLiteral("Buenos días."));
  // The translation is kept beside the original text and does not replace it.
  EXPECT_EQ(entry->text(), QStringLiteral("Good morning."));
}

TEST_F(TranscriptOutputServicesTest, WithTranslationOffNoBatchIsGathered) {
  store(false);
  launch({}, harness.services());
  ASSERT_NE(output->translationBatches(), nullptr) << "Apertium is not installed";
  const auto entry = say(QStringLiteral("Good morning."));
  // Gathers directly instead of waiting for a poll, so the next line can tell at once that no
  // batch was started.
  output->translationBatches()->setPendingTasks();
  EXPECT_FALSE(output->translationBatches()->isRunningBatch());

  data->setTranslationEnable(true);
  output->translationBatches()->setPendingTasks();
  EXPECT_TRUE(output->translationBatches()->isRunningBatch());
  // The entry was sent while translation was off, so switching it on also reaches entries already
  // in the transcript.
  EXPECT_TRUE(test::waitUntil([&] { return entry->translatedText().has_value(); }, 60s));
}

TEST_F(TranscriptOutputServicesTest, WithSpokenOutputOnAFinishedEntryIsPlayed) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_PULSE_SINK", "PulseAudio");
  const std::string sink = test::serviceEnvironment("QUORVEL_TEST_PULSE_SINK");
  // Listening starts before anything is spoken, so that no sound is missed.
  test::SinkMonitor monitor(sink);
  ASSERT_TRUE(monitor.error().empty()) << monitor.error();

  store(false);
  auto services = harness.services();
  services.speechSynthesisFlag = [] { return true; };
  TranscriptOutputServices::Options options;
  options.speechSink = QString::fromStdString(sink);
  launch(std::move(options), std::move(services));

  // Every launch begins with speaking off.
  auto& synthesizer = output->speechSynthesizer();
  EXPECT_FALSE(synthesizer.options().enable);
  EXPECT_FALSE(synthesizer.isSubscribed());

  SpeechSynthesisOptions on;
  on.enable = true;
  synthesizer.setOptions(on);
  EXPECT_TRUE(synthesizer.isSubscribed());
  say(QStringLiteral("Standby for the next cue."));
  EXPECT_TRUE(test::waitUntil([&] { return monitor.heard(); }, 30s)) << "the sink's monitor heard only silence";
}

TEST_F(TranscriptOutputServicesTest, WithTheSpeechFlagOffTurningSpeechOnSpeaksNothing) {
  store(false);
  auto services = harness.services();
  services.speechSynthesisFlag = [] { return false; };
  launch({}, std::move(services));
  SpeechSynthesisOptions on;
  on.enable = true;
  output->speechSynthesizer().setOptions(on);
  // Turning the option on is not enough for a subscription while the flag returns false; this
  // needs no sink, as nothing has to be heard.
  EXPECT_FALSE(output->speechSynthesizer().isSubscribed());
}

TEST_F(TranscriptOutputServicesTest, WhereTheSystemHasALanguageModelFinishedEntriesAreRestyled) {
  store(false);
  auto services = harness.services();
  SystemCapabilities::Overrides system;
  // Overridden so that the result does not depend on the machine running the test; the model
  // itself comes separately, through the options.
  system.onDeviceLanguageModel = true;
  services.system = SystemCapabilities(system);
  TranscriptOutputServices::Options options;
  options.languageModel = std::make_shared<PirateModel>();
  launch(std::move(options), std::move(services));

  data->setLanguageMode(LanguageMode::pirate);
  const auto entry = say(QStringLiteral("Good morning."));
  ASSERT_TRUE(test::waitUntil([&] { return entry->transformedText().has_value(); }));
  EXPECT_EQ(*entry->transformedText(), QStringLiteral("Arr, top o' the mornin'."));

  data->setLanguageMode(LanguageMode::off);
  // Checked without waiting: the restyled text must be gone by the time the mode change returns.
  EXPECT_FALSE(entry->transformedText().has_value());
}

}  // namespace
}  // namespace quorvel
