/*
 * Runs one table of inputs through validateKeywordText and compares each verdict: empty, valid or
 * duplicate. A row holds the typed text, the id of the keyword being edited if there is one, the
 * existing keywords and the locale. Together the rows fix that letter case is ignored, that
 * accents, width and spaces count, and that upper and lower case are paired by the rules of the
 * given locale.
 */
#include "Model/KeywordValidation.h"

#include "ModelFixtures.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::keyword;

TEST(KeywordValidationTest, EmptyFirstThenTheSameTextUnderTheLocalesCollationIgnoringCaseOnly) {
  const Keyword alarm = keyword("alarm");
  const Keyword fire = keyword("fire");
  // The row that edits alarm against both keywords expects a duplicate, which needs this one to
  // have an id of its own.
  const Keyword alarmAgain = keyword("alarm");
  const Keyword cafe = keyword("caf\u00e9");  // precomposed é
  // Turkish pairs i with the dotted capital U+0130, so ISTANBUL matches this word in English but
  // not in Turkish.
  const Keyword istanbul = keyword("istanbul");
  const QLocale english(QStringLiteral("en_US"));
  const QLocale turkish(QStringLiteral("tr_TR"));
  struct Case {
    const char* what;
    QString text;
    // Id of the keyword whose text is being changed. It is skipped in the comparison, so turning
    // alarm into ALARM does not collide with itself; nullopt leaves no keyword out.
    std::optional<QUuid> edited;
    QList<Keyword> keywords;
    QLocale locale;
    KeywordValidation expected;
  };
  const Case cases[] = {
      {"empty, empty list", {}, std::nullopt, {}, english, KeywordValidation::empty},
      {"empty against an empty keyword", {}, std::nullopt, {keyword("")}, english, KeywordValidation::empty},
      {"one space is not empty", QStringLiteral(" "), std::nullopt, {alarm}, english, KeywordValidation::valid},
      {"anything against no keywords", QStringLiteral("alarm"), std::nullopt, {}, english, KeywordValidation::valid},
      {"upper case", QStringLiteral("ALARM"), std::nullopt, {alarm}, english, KeywordValidation::duplicate},
      {"title case", QStringLiteral("Alarm"), std::nullopt, {alarm}, english, KeywordValidation::duplicate},
      {"a trailing space counts", QStringLiteral("alarm "), std::nullopt, {alarm}, english, KeywordValidation::valid},
      {"a longer word", QStringLiteral("alarms"), std::nullopt, {alarm}, english, KeywordValidation::valid},
      {"an accent counts", QStringLiteral("Cafe"), std::nullopt, {cafe}, english, KeywordValidation::valid},
      {"accent kept, case changed", QStringLiteral("CAF\u00c9"), std::nullopt, {cafe}, english,
       KeywordValidation::duplicate},
      {"a combining accent spells the same text", QStringLiteral("cafe\u0301"), std::nullopt, {cafe}, english,
       KeywordValidation::duplicate},
      {"width counts", QStringLiteral("\uFF41\uFF4C\uFF41\uFF52\uFF4D"), std::nullopt, {alarm}, english,
       KeywordValidation::valid},
      {"the edited keyword is left out", QStringLiteral("ALARM"), alarm.id, {alarm, fire}, english,
       KeywordValidation::valid},
      {"another keyword of the list", QStringLiteral("Fire"), alarm.id, {alarm, fire}, english,
       KeywordValidation::duplicate},
      {"only the edited one is left out", QStringLiteral("ALARM"), alarm.id, {alarm, alarmAgain}, english,
       KeywordValidation::duplicate},
      {"dotless capital I in English", QStringLiteral("ISTANBUL"), std::nullopt, {istanbul}, english,
       KeywordValidation::duplicate},
      {"dotted capital I in Turkish", QStringLiteral("\u0130STANBUL"), std::nullopt, {istanbul}, turkish,
       KeywordValidation::duplicate},
      {"dotless capital I in Turkish", QStringLiteral("ISTANBUL"), std::nullopt, {istanbul}, turkish,
       KeywordValidation::valid},
  };
  // A mismatch prints the row's description and the loop goes on, so one run shows each failing
  // row.
  for (const auto& c : cases) {
    EXPECT_EQ(validateKeywordText(c.text, c.edited, c.keywords, c.locale), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace quorvel
