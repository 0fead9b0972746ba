/*
 * Checks the names shown for locales and languages, each given in a chosen display language, and
 * the font family list. A lookup that finds no name falls back step by step and ends at the
 * identifier itself, so callers get text to show for unknown codes too.
 */
#include "CommonHelpers/FontHelper.h"
#include "CommonHelpers/LocaleDescriptor.h"
#include "CommonHelpers/LocaleDisplayName.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace quorvel;

TEST(LocaleDisplayName, FallsBackToLanguageThenIdentifier) {
  struct Case {
    const char* identifier;
    const char* displayIn;
    const char* expected;
  };
  // Identifiers come with underscores or hyphens, and both forms must be understood. The fallback
  // still answers in the display language: fr-QZ in German gives the German word for French.
  const Case cases[] = {
      {"en_US", "en", "English (United States)"},
      {"de-CH", "en", "German (Switzerland)"},
      {"fr_FR", "de", "Französisch (Frankreich)"},
      {"zh_Hans", "en", "Chinese (Simplified)"},
      // No name for the region: the language's name.
      {"de_QZ", "en", "German"},
      {"fr-QZ", "de", "Französisch"},
      // Neither has a name: the identifier as given.
      {"qqq_QZ", "en", "qqq_QZ"},
      {"xx", "en", "xx"},
      {"", "en", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocaleDisplayName::ofLocale(QString::fromUtf8(c.identifier), QString::fromUtf8(c.displayIn)),
              QString::fromUtf8(c.expected))
        << c.identifier << " in " << c.displayIn;
  }
}

TEST(LocaleDisplayName, LanguageUsesTheMinimalIdentifier) {
  struct Case {
    const char* language;
    const char* displayIn;
    const char* expected;
  };
  // The identifier is first reduced to the shortest one that means the same: en-US becomes en, and
  // zh-Hans-CN becomes zh. zh-Hant-TW becomes zh-TW, which is why its name keeps a region.
  const Case cases[] = {
      {"en-US", "en", "English"},
      {"de_DE", "fr", "allemand"},
      {"zh-Hans-CN", "en", "Chinese"},
      {"zh-Hant-TW", "en", "Chinese (Taiwan)"},
      {"qqq", "en", "qqq"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocaleDisplayName::ofLanguage(QString::fromUtf8(c.language), QString::fromUtf8(c.displayIn)),
              QString::fromUtf8(c.expected))
        << c.language << " in " << c.displayIn;
  }
}

TEST(LocaleDisplayName, DescriptorUsesTheCurrentLanguage) {
  const LocaleDescriptor descriptor(QStringLiteral("en_GB"));
  EXPECT_EQ(descriptor.locale, QStringLiteral("en_GB"));
  EXPECT_EQ(descriptor.description,
            LocaleDisplayName::ofLocale(QStringLiteral("en_GB"), LocaleDisplayName::currentDisplayLocale()));
  EXPECT_FALSE(descriptor.description.isEmpty());
  // The fallback to the identifier would also be non-empty, so this shows that a real name was
  // found.
  EXPECT_NE(descriptor.description, QStringLiteral("en_GB"));
}

TEST(FontHelper, ListsInstalledFamilies) {
  const QStringList families = FontHelper::availableFontFamilies();
  EXPECT_FALSE(families.isEmpty()) << "no font families found (fontconfig sees no fonts?)";
  // A set drops repeats, so equal sizes mean no family is listed twice.
  EXPECT_EQ(families.size(), QSet<QString>(families.begin(), families.end()).size());
}
