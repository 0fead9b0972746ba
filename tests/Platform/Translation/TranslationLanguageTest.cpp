/*
 * Checks how language identifiers and Apertium mode names are turned into normalised languages.
 * The tests are tables of input and expected output, where a null expectation means that parsing
 * must give no value. Mode names build on the language rules, since both sides of a pair come out
 * in the same normalised form.
 */
#include "Platform/Translation/ApertiumLanguagePair.h"
#include "Platform/Translation/TranslationLanguage.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

struct IdentifierCase {
  const char* input;
  const char* identifier;  // nullptr: not a language
};

TEST(TranslationLanguageTest, ParsesAndNormalisesIdentifiers) {
  // Separator and case are normalised by part: EN-us gives en-US, zh-hant-tw gives zh-Hant-TW.
  // Three-letter codes shorten where a two-letter one exists (eng to en), and an encoding or
  // variant is dropped: de_DE.UTF-8 gives de-DE, ca-ES-valencia gives ca-ES.
  const IdentifierCase cases[] = {
      {"en", "en"},           {"en_US", "en-US"},           {"EN-us", "en-US"},
      {"eng", "en"},          {"spa", "es"},                {"zh-hant-tw", "zh-Hant-TW"},
      {"de_DE.UTF-8", "de-DE"}, {"ca-ES-valencia", "ca-ES"}, {"es-419", "es-419"},
      {"", nullptr},          {"e", nullptr},               {"english", nullptr},
      {"12-US", nullptr},
  };
  for (const auto& c : cases) {
    const auto language = TranslationLanguage::fromIdentifier(QString::fromUtf8(c.input));
    if (!c.identifier) {
      EXPECT_FALSE(language.has_value()) << c.input;
    } else {
      ASSERT_TRUE(language.has_value()) << c.input;
      EXPECT_EQ(language->identifier().toStdString(), c.identifier) << c.input;
    }
  }
}

TEST(TranslationLanguageTest, ThreeLetterCodesAndSameLanguage) {
  const auto english = *TranslationLanguage::fromIdentifier(QStringLiteral("en"));
  const auto american = *TranslationLanguage::fromIdentifier(QStringLiteral("en-US"));
  const auto spanish = *TranslationLanguage::fromIdentifier(QStringLiteral("es"));
  EXPECT_EQ(english.threeLetterCode(), QStringLiteral("eng"));
  EXPECT_EQ(spanish.threeLetterCode(), QStringLiteral("spa"));
  // Equality takes the region into account while isSameLanguageAs ignores it. Script still counts
  // there, so zh-Hans and zh-Hant differ below.
  EXPECT_NE(english, american);
  EXPECT_TRUE(english.isSameLanguageAs(american));
  EXPECT_FALSE(english.isSameLanguageAs(spanish));
  EXPECT_FALSE(TranslationLanguage::fromIdentifier(QStringLiteral("zh-Hans"))
                   ->isSameLanguageAs(*TranslationLanguage::fromIdentifier(QStringLiteral("zh-Hant"))));
}

TEST(ApertiumLanguagePairTest, ReadsPlainDirectionsOnly) {
  struct Case {
    const char* mode;
    const char* source;  // nullptr: not a pair
    const char* target;
  };
  // A region may follow a code after an underscore, as in spa-eng_US, which gives es to en-US. A
  // third part, as in eng-spa-tagger, makes the name no pair.
  const Case cases[] = {
      {"eng-spa", "en", "es"},
      {"spa-eng_US", "es", "en-US"},
      {"nob-nno", "nb", "nn"},
      {"eng-spa-tagger", nullptr, nullptr},
      {"oci_aran-cat", nullptr, nullptr},
      {"README", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto pair = ApertiumLanguagePair::fromModeName(QString::fromUtf8(c.mode));
    if (!c.source) {
      EXPECT_FALSE(pair.has_value()) << c.mode;
      continue;
    }
    ASSERT_TRUE(pair.has_value()) << c.mode;
    // The mode name keeps its original spelling; only the languages are normalised.
    EXPECT_EQ(pair->modeName.toStdString(), c.mode);
    EXPECT_EQ(pair->source.identifier().toStdString(), c.source) << c.mode;
    EXPECT_EQ(pair->target.identifier().toStdString(), c.target) << c.mode;
  }
}

}  // namespace
}  // namespace quorvel
