/*
 * Runs real translations through the installed apertium program, so the tests need both it and its
 * English to Spanish pair. The fixture checks for both before each test, and its await turns the
 * future that translate returns into a plain result. One test follows a successful batch from
 * requests to results; the other walks a table of configurations that must each end in a
 * particular kind of error.
 */
#include "Platform/Translation/ApertiumTranslationService.h"

#include "support/TestSupport.h"

#include <QFutureWatcher>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The optional is dereferenced unchecked, so pass only identifiers that fromIdentifier accepts.
TranslationLanguage serviceLanguage(const char* identifier) {
  return *TranslationLanguage::fromIdentifier(QString::fromUtf8(identifier));
}

class ApertiumTranslationServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("apertium")).isEmpty()) {
      // A fatal failure in SetUp keeps the test body from running, so a missing program shows up
      // as this message and not as a failed translation.
      FAIL() << "apertium is not installed (Debian packages apertium and apertium-eng-spa)";
    }
    if (!service.supports(serviceLanguage("en"), serviceLanguage("es"))) {
      FAIL() << "the English to Spanish pair is not installed (Debian package apertium-eng-spa)";
    }
  }

  // Waits on the event loop, as the main thread does, for the worker's result.
  static TranslationService::BatchResult await(QFuture<TranslationService::BatchResult> future) {
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, std::chrono::seconds(60)));
    return future.result();
  }

  ApertiumTranslationService service;
};

TEST_F(ApertiumTranslationServiceTest, TranslatesABatchAndKeepsEachRequestsIdentifier) {
  // The second text holds a line break and the characters < > &. They must neither split the
  // request nor be read as markup: two requests still give two results.
  const std::vector<TranslationRequest> requests = {
      {QStringLiteral("The cat is black."), QStringLiteral("4A1F6C8E-0000-4000-8000-000000000001")},
      {QStringLiteral("Good morning.\nThe dog is <very> big & happy."),
       QStringLiteral("4A1F6C8E-0000-4000-8000-000000000002")},
  };
  const auto result = await(service.translate({serviceLanguage("en"), serviceLanguage("es")}, requests));
  ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
  // Fatal, because the checks below index both results.
  ASSERT_EQ(result->size(), 2u);
  EXPECT_EQ((*result)[0].clientIdentifier, requests[0].clientIdentifier);
  EXPECT_EQ((*result)[0].sourceText, requests[0].sourceText);
  // One word is matched, so the rest of the sentence may vary with the installed language data.
  EXPECT_TRUE((*result)[0].targetText.contains(QStringLiteral("gato"))) << (*result)[0].targetText.toStdString();
  EXPECT_EQ((*result)[1].clientIdentifier, requests[1].clientIdentifier);
  EXPECT_TRUE((*result)[1].targetText.contains(QStringLiteral("perro"))) << (*result)[1].targetText.toStdString();
  EXPECT_TRUE((*result)[1].targetText.contains(QStringLiteral("<"))) << "markup in the text survives as text";
}

TEST_F(ApertiumTranslationServiceTest, BatchErrorsAreClear) {
  struct Case {
    const char* name;
    ApertiumTranslationService::Options options;
    TranslationConfiguration configuration;
    TranslationError::Kind kind;
    const char* detail;
  };
  ApertiumTranslationService::Options missingProgram;
  missingProgram.program = QStringLiteral("/nonexistent/apertium");
  const Case cases[] = {
      {"missing pair", {}, {serviceLanguage("en"), serviceLanguage("fr")}, TranslationError::Kind::unsupportedLanguagePair,
       "en to fr"},
      {"no source", {}, {std::nullopt, serviceLanguage("es")}, TranslationError::Kind::noSourceLanguage, ""},
      {"no program", missingProgram, {serviceLanguage("en"), serviceLanguage("es")},
       TranslationError::Kind::translatorNotStarted, "/nonexistent/apertium"},
  };
  for (const auto& c : cases) {
    // Options are given at construction, so each case builds its own service instead of using the
    // fixture's.
    ApertiumTranslationService subject(c.options);
    const auto result = await(subject.translate(c.configuration, {{QStringLiteral("Hello."), QStringLiteral("A")}}));
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().kind, c.kind) << c.name;
    EXPECT_TRUE(result.error().description().contains(QString::fromUtf8(c.detail)))
        << c.name << ": " << result.error().description().toStdString();
  }
  // supports must agree with translate, which refused this same pair in the first case.
  EXPECT_FALSE(service.supports(serviceLanguage("en"), serviceLanguage("fr")));
}

}  // namespace
}  // namespace quorvel
