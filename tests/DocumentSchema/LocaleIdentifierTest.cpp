/*
 * Runs LocaleIdentifier::wellFormed over accepted and refused texts and checks that an accepted
 * one comes back unchanged.
 */
#include "DocumentSchema/LocaleIdentifier.h"

#include <gtest/gtest.h>

using namespace quorvel;

// Another machine's channel language is taken only when it has the shape of an identifier.
TEST(LocaleIdentifier, WellFormedTakesOnlyIdentifierShapedText) {
  struct Case {
    const char* text;
    bool taken;
  };
  // The row ending in a newline catches a pattern whose end anchor also matches just before a
  // final line break.
  const Case cases[] = {
      {"en", true},          {"en_US", true},          {"de-CH", true},       {"zh_Hant_TW", true},
      {"es_419", true},      {"sl_SI_rozaj", true},    {"haw", true},         {"", false},
      {"e", false},          {"english", false},       {"en_", false},        {"en US", false},
      {"en_US\n", false},    {"<b>en</b>", false},     {"en_US; rm", false},  {"../../etc", false},
      {"en_USA_", false},    {"12", false},
  };
  for (const auto& c : cases) {
    const auto result = LocaleIdentifier::wellFormed(QString::fromUtf8(c.text));
    EXPECT_EQ(result.has_value(), c.taken) << c.text;
    if (result) {
      EXPECT_EQ(result->identifier, QString::fromUtf8(c.text));
    }
  }
  // Every character here is acceptable by itself; the hundred letters after the separator are what
  // must get it refused.
  EXPECT_FALSE(LocaleIdentifier::wellFormed(QStringLiteral("en_") + QString(100, QLatin1Char('a'))).has_value());
}
