/*
 * Runs a translation batch driver against a fake service that holds its answers back until the
 * test releases them, so the state between request and response can be checked. Entries go into a
 * real Transcript, setPendingTasks() gathers some of them into a batch that the fake records, and
 * finish() resolves the newest promise and runs the queued calls that carry the result back to the
 * entries. Settings are read through callbacks, so a test changes a fixture field and the next
 * poll sees it. The last test uses Apertium instead of the fake and needs its English to Spanish
 * pair installed.
 */
#include "Transcript/TranslationBatchDriver.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Platform/Translation/ApertiumTranslationService.h"
#include "ServicesTestSupport.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

// The parse result is dereferenced unchecked, so pass only identifiers that fromIdentifier() can
// parse.
TranslationLanguage language(const char* identifier) {
  return *TranslationLanguage::fromIdentifier(QString::fromUtf8(identifier));
}

// Supports the pairs it is told, records each batch and answers when the test says so.
class FakeTranslationService final : public TranslationService {
 public:
  struct Batch {
    TranslationConfiguration configuration;
    std::vector<TranslationRequest> requests;
    // QPromise can only be moved, so a shared pointer keeps the record copyable. It also keeps the
    // promise alive until finish(); destroying an unfinished promise would cancel the driver's
    // future.
    std::shared_ptr<QPromise<BatchResult>> promise;
  };

  // Keys hold bare language codes, because supports() ignores the region: de-DE to es is looked up
  // as "de>es". A pair missing here, such as "en>fr", counts as not installed.
  QSet<QString> supportedPairs = {QStringLiteral("en>es"), QStringLiteral("de>es")};
  std::vector<Batch> batches;

  bool supports(const TranslationLanguage& source, const TranslationLanguage& target) const override {
    return supportedPairs.contains(source.languageCode + QLatin1Char('>') + target.languageCode);
  }
  QFuture<BatchResult> translate(const TranslationConfiguration& configuration,
                                 std::vector<TranslationRequest> requests) override {
    auto promise = std::make_shared<QPromise<BatchResult>>();
    // Marks the future as running before it is handed out, so the driver holds a started future
    // without a result until finish() is called.
    promise->start();
    batches.push_back({configuration, std::move(requests), promise});
    return promise->future();
  }

  // Answers the newest batch: each text upper-cased, or the error.
  void finish(std::optional<TranslationError> error = std::nullopt) {
    // Needs at least one recorded batch, as back() has no meaning on an empty vector.
    auto& batch = batches.back();
    if (error) {
      batch.promise->addResult(BatchResult(tl::unexpected(*error)));
    } else {
      std::vector<TranslationResponse> responses;
      for (const auto& request : batch.requests) {
        // Echoes the identifier so the driver can find the entry, and upper-cases the text so a
        // translation differs from its source in a predictable way: "Danke" becomes "DANKE".
        responses.push_back({request.clientIdentifier, request.sourceText, request.sourceText.toUpper()});
      }
      batch.promise->addResult(BatchResult(std::move(responses)));
    }
    // Must follow addResult(), because a finished promise takes no more results.
    batch.promise->finish();
    // Delivers the driver's reaction before returning, so tests can check translatedText() and
    // isRunningBatch() straight after finish().
    test::runQueuedCalls();
  }

  QStringList texts(std::size_t batch) const {
    QStringList result;
    // at() throws for a batch that was never recorded instead of reading past the end.
    for (const auto& request : batches.at(batch).requests) result << request.sourceText;
    return result;
  }
};

class TranslationBatchDriverTest : public ::testing::Test {
 protected:
  // Sets up both routes to a source language: two channels carry their own locale, while the group
  // and the plain channel have none and fall back to the speech language "en".
  void SetUp() override {
    CommunicationChannel german(germanChannel);
    german.speechLocale = LocaleIdentifier{QStringLiteral("de_DE")};
    CommunicationChannel english(englishChannel);
    english.speechLocale = LocaleIdentifier{QStringLiteral("en_US")};
    CommunicationGroup group(groupItem);
    // Assigned in place after the driver was built. The callback in sources() returns the address
    // of this member, so the driver sees the new value.
    configuration = SessionConfiguration(QUuid::createUuid(), QStringLiteral("Show"),
                                         {CommunicationItem(german), CommunicationItem(english),
                                          CommunicationItem(group), CommunicationItem(CommunicationChannel(plainChannel))},
                                         {}, {});
  }

  // The callbacks read the fixture's fields at the time of the call, so changing `enabled` or
  // `target` between polls takes effect without a new driver.
  TranslationBatchSources sources() {
    TranslationBatchSources result;
    result.translationEnable = [this] { return enabled; };
    result.translationLanguage = [this] { return target; };
    result.configuration = [this] { return &configuration; };
    result.speechLanguage = [] { return language("en"); };
    result.systemLanguage = [] { return language("es"); };
    return result;
  }

  TranscriptEntryPtr add(const QString& text, const QUuid& channel, bool inProgress = false) {
    transcript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), text, inProgress, channel,
                                TranscriptEntrySource::audio);
    // Counts on the new text having been appended as the last entry; tests also index entries() by
    // the order of their add() calls.
    return transcript.entries().back();
  }

  bool enabled = true;
  std::optional<TranslationLanguage> target = language("es");
  QUuid germanChannel = QUuid::createUuid();
  QUuid englishChannel = QUuid::createUuid();
  QUuid groupItem = QUuid::createUuid();
  QUuid plainChannel = QUuid::createUuid();
  SessionConfiguration configuration;
  Transcript transcript;
  std::shared_ptr<FakeTranslationService> service = std::make_shared<FakeTranslationService>();
  // Declared last because members are built in order: the transcript, the service and the fields
  // behind sources() must exist first, and they outlive the driver on destruction.
  TranslationBatchDriver driver{&transcript, sources(), service};
};

TEST_F(TranslationBatchDriverTest, TranslatesFinishedEntriesOfOneSourceLanguagePerBatch) {
  add(QStringLiteral("Guten Abend"), germanChannel);
  auto english = add(QStringLiteral("Good evening"), englishChannel);
  auto partial = add(QStringLiteral("Still talk"), plainChannel, true);
  add(QStringLiteral("Danke"), germanChannel);

  driver.setPendingTasks();
  ASSERT_EQ(service->batches.size(), 1u);
  EXPECT_EQ(service->batches[0].configuration, (TranslationConfiguration{language("de-DE"), language("es")}));
  // The oldest waiting entry sets the language, de-DE, and "Danke" joins it from behind the
  // English entry and the unfinished one.
  EXPECT_EQ(service->texts(0), (QStringList{"Guten Abend", "Danke"}));
  EXPECT_EQ(service->batches[0].requests[0].clientIdentifier, UuidRawValue::toText(transcript.entries()[0]->id()));

  // While a batch runs nothing new is gathered, not even newly finished entries.
  add(QStringLiteral("Bitte"), germanChannel);
  driver.setPendingTasks();
  EXPECT_EQ(service->batches.size(), 1u);
  EXPECT_TRUE(driver.isRunningBatch());

  service->finish();
  EXPECT_FALSE(driver.isRunningBatch());
  EXPECT_EQ(transcript.entries()[0]->translatedText(), QStringLiteral("GUTEN ABEND"));
  EXPECT_EQ(transcript.entries()[3]->translatedText(), QStringLiteral("DANKE"));
  EXPECT_EQ(english->translatedText(), std::nullopt);

  // Three entries now wait: "Good evening" (en-US), "Still talk" (en) and "Bitte" (de-DE). Each
  // poll takes the language of the oldest, so they go out in that order as three batches.
  partial->setInProgress(false);
  driver.setPendingTasks();
  ASSERT_EQ(service->batches.size(), 2u);
  EXPECT_EQ(service->batches[1].configuration.source, language("en-US"));
  EXPECT_EQ(service->texts(1), (QStringList{"Good evening"}))
      << "en-US from the channel and en from the speech language are separate batches";
  service->finish();
  driver.setPendingTasks();
  ASSERT_EQ(service->batches.size(), 3u);
  EXPECT_EQ(service->texts(2), (QStringList{"Still talk"}));
  service->finish();
  driver.setPendingTasks();
  ASSERT_EQ(service->batches.size(), 4u);
  EXPECT_EQ(service->texts(3), (QStringList{"Bitte"}));
  service->finish();
  driver.setPendingTasks();
  EXPECT_EQ(service->batches.size(), 4u) << "translated entries are never requested again";
}

TEST_F(TranslationBatchDriverTest, AsksNothingWhenTranslationIsOffOrTheLanguageIsTheTarget) {
  const struct {
    const char* name;
    bool enabled;
    std::optional<const char*> target;  // none: the system language (es)
    std::size_t batches;
  } cases[] = {
      {"translation off", false, "es", 0},
      {"target is the source", true, "en", 0},
      {"target another region of the source", true, "en-GB", 0},
      {"no target: the system language", true, std::nullopt, 1},
      {"no installed pair", true, "fr", 0},
  };
  add(QStringLiteral("Hello"), plainChannel);
  add(QStringLiteral("Hi"), groupItem);  // a group has no speech locale: the speech language
  for (const auto& c : cases) {
    // Cleared for each row so that the size counts only the batches this row caused.
    service->batches.clear();
    enabled = c.enabled;
    target = c.target ? std::optional(language(*c.target)) : std::nullopt;
    // The source is "en" for both entries. Target en-GB differs only in region and asks nothing,
    // while "fr" asks nothing because "en>fr" is not among the supported pairs.
    driver.setPendingTasks();
    EXPECT_EQ(service->batches.size(), c.batches) << c.name;
    if (!service->batches.empty()) {
      EXPECT_EQ(service->batches[0].configuration.target, language("es")) << c.name;
      EXPECT_EQ(service->texts(0), (QStringList{"Hello", "Hi"})) << c.name;
      // The error ends the batch yet leaves both entries untranslated. The last row therefore
      // still has text to ask for and an idle driver, so its 0 comes from the language pair alone.
      service->finish(TranslationError{TranslationError::Kind::translatorFailed, {}});
    }
  }
}

TEST_F(TranslationBatchDriverTest, AFailedBatchIsGatheredAgainAtTheNextPoll) {
  auto entry = add(QStringLiteral("Hello"), plainChannel);
  driver.setPendingTasks();
  ASSERT_EQ(service->batches.size(), 1u);
  // An error does not start a retry by itself; the entry just stays untranslated, which makes the
  // next setPendingTasks() pick it up again.
  service->finish(TranslationError{TranslationError::Kind::unsupportedLanguagePair, QStringLiteral("en to es")});
  EXPECT_FALSE(driver.isRunningBatch());
  EXPECT_EQ(entry->translatedText(), std::nullopt);

  driver.setPendingTasks();
  ASSERT_EQ(service->batches.size(), 2u);
  EXPECT_EQ(service->texts(1), (QStringList{"Hello"}));
  service->finish();
  EXPECT_EQ(entry->translatedText(), QStringLiteral("HELLO"));
}

TEST_F(TranslationBatchDriverTest, ResponsesForEntriesThatLeftAreDropped) {
  add(QStringLiteral("Going"), plainChannel);
  auto staying = add(QStringLiteral("Staying"), plainChannel);
  driver.setPendingTasks();
  ASSERT_EQ(service->batches.size(), 1u);
  // "Going" leaves while its batch is still running, so its response arrives with an id the
  // transcript no longer holds. It must neither bring the entry back nor disturb the other
  // response.
  transcript.setEntries({staying});
  service->finish();
  EXPECT_EQ(staying->translatedText(), QStringLiteral("STAYING"));
  EXPECT_EQ(transcript.entries().size(), 1);
}

TEST_F(TranslationBatchDriverTest, PollsOnceASecondWhileStarted) {
  add(QStringLiteral("Hello"), plainChannel);
  driver.start();
  EXPECT_TRUE(driver.isPolling());
  // Nothing here calls setPendingTasks(), so a recorded batch proves that start() polls by itself.
  ASSERT_TRUE(test::waitUntil([&] { return !service->batches.empty(); }));
  driver.stop();
  EXPECT_FALSE(driver.isPolling());
}

TEST(TranslationBatchDriverApertiumTest, TranslatesTwoEntriesIntoSpanishAndMapsThemBackById) {
  Transcript transcript;
  const QUuid channel = QUuid::createUuid();
  for (const char* text : {"The cat is black.", "Good morning."}) {
    transcript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), QString::fromUtf8(text), false, channel,
                                TranscriptEntrySource::audio);
  }
  // No configuration or system language is given: the speech language serves as source for both
  // entries, and the target is set explicitly.
  TranslationBatchSources sources;
  sources.translationEnable = [] { return true; };
  sources.translationLanguage = [] { return language("es"); };
  sources.speechLanguage = [] { return language("en-US"); };
  auto service = std::make_shared<ApertiumTranslationService>();
  // Stops here with the package name when the pair is absent, instead of running into the long
  // wait below.
  ASSERT_TRUE(service->supports(language("en"), language("es")))
      << "the English to Spanish pair is not installed (Debian package apertium-eng-spa)";
  TranslationBatchDriver driver(&transcript, sources, service);
  bool finished = false;
  // Connected before the batch is requested, so the signal cannot be missed.
  QObject::connect(&driver, &TranslationBatchDriver::batchFinished, [&] { finished = true; });

  driver.setPendingTasks();
  ASSERT_TRUE(test::waitUntil([&] { return finished; }, std::chrono::seconds(60)));
  const auto cat = transcript.entries()[0]->translatedText();
  const auto morning = transcript.entries()[1]->translatedText();
  ASSERT_TRUE(cat && morning);
  // Looks for one telling word rather than the full sentence, so other differences in the
  // translator's wording do not fail the test.
  EXPECT_TRUE(cat->contains(QStringLiteral("gato"))) << cat->toStdString();
  EXPECT_TRUE(morning->contains(QStringLiteral("Buenos"))) << morning->toStdString();
}

}  // namespace
}  // namespace quorvel
