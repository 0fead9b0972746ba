/*
 * Exercises the translation settings section through its own widgets and checks the effect on the
 * data controller behind it. Languages reach the menu through a fake source: a test delivers a
 * list, waits until the controller reports it loaded, and then reads the menu. Some tests build
 * the section before that delivery and some after, so both the live update and the initial fill
 * are covered. Choices are made by emitting the menu's activation signal by hand.
 */
#include "UI/Settings/TranslationSection.h"

#include "Data/LocaleOrdering.h"
#include "SettingsTestSupport.h"

namespace quorvel::test {
namespace {

QStringList translationTexts(const QComboBox* combo) {
  QStringList list;
  for (int i = 0; i < combo->count(); ++i) list.append(combo->itemText(i));
  return list;
}

TEST(TranslationSection, OffShowsOnlyTheSwitchAndOnShowsLoadingUntilTheLanguagesArrive) {
  SettingsFixture f;
  TranslationSection section(*f.data, true);
  EXPECT_EQ(section.title(), QStringLiteral("Translation"));
  // The section itself is not shown in this test, so isVisible() would be false whatever the
  // section decided. isHidden() reports the row's own hidden state.
  EXPECT_TRUE(section.languageRow()->isHidden());
  section.enableSwitch()->click();
  EXPECT_TRUE(f.data->translationEnable());
  EXPECT_FALSE(section.languageRow()->isHidden());
  EXPECT_FALSE(section.loadingLabel()->isHidden());
  EXPECT_TRUE(section.languageMenu()->isHidden());

  f.translationLanguages->deliver({languageIdentifier(QStringLiteral("fr")), languageIdentifier(QStringLiteral("de"))});
  ASSERT_TRUE(waitUntil([&] { return f.data->translationLanguagesHaveLoaded(); }));
  EXPECT_TRUE(section.loadingLabel()->isHidden());
  const auto rows = translationTexts(section.languageMenu());
  // Two languages give four rows and, in the next test, one language gives three once the
  // unavailable row has gone. The menu holds two rows beyond the languages, the default being the
  // first.
  ASSERT_EQ(rows.size(), 4);
  EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Default (")));
  EXPECT_EQ(section.languageMenu()->currentIndex(), 0);
  // QComboBox emits activated for a user's choice, not for setCurrentIndex, so the signal is
  // emitted directly to stand for a click on the row.
  emit section.languageMenu()->activated(2);
  EXPECT_TRUE(f.data->translationLanguage().has_value());
}

TEST(TranslationSection, AStoredLanguageNoLongerOfferedStaysChosenAsNotAvailable) {
  SettingsFixture f;
  f.data->setTranslationEnable(true);
  f.data->setTranslationLanguage(languageIdentifier(QStringLiteral("sv")));
  f.translationLanguages->deliver({languageIdentifier(QStringLiteral("fr"))});
  ASSERT_TRUE(waitUntil([&] { return f.data->translationLanguagesHaveLoaded(); }));
  TranslationSection section(*f.data, true);
  const auto rows = translationTexts(section.languageMenu());
  // The stored "sv" is not among the delivered languages, so it gets a row of its own at the top.
  // That moves the default from index 0 to index 1.
  ASSERT_EQ(rows.size(), 4);
  EXPECT_TRUE(rows[0].endsWith(QStringLiteral(" (Not Available)")));
  EXPECT_EQ(section.languageMenu()->currentIndex(), 0);
  emit section.languageMenu()->activated(1);
  EXPECT_EQ(f.data->translationLanguage(), std::nullopt);
  // Choosing the default clears the stored language, and the menu is rebuilt without the
  // unavailable row: four rows become three.
  EXPECT_EQ(translationTexts(section.languageMenu()).size(), 3);
}

TEST(TranslationSection, WhereTranslationCannotRunTheSwitchIsOffAndInert) {
  SettingsFixture f;
  TranslationSection section(*f.data, false);
  EXPECT_FALSE(section.enableSwitch()->isEnabled());
  EXPECT_FALSE(section.enableSwitch()->isChecked());
  EXPECT_TRUE(section.languageRow()->isHidden());
}

}  // namespace
}  // namespace quorvel::test

namespace quorvel::test {
namespace {

TEST(TranslationSection, ANewLanguageDropsTranslationsAndTheSameOneKeepsThem) {
  SettingsFixture f;
  f.data->setTranslationEnable(true);
  f.translationLanguages->deliver({languageIdentifier(QStringLiteral("fr")), languageIdentifier(QStringLiteral("de"))});
  ASSERT_TRUE(waitUntil([&] { return f.data->translationLanguagesHaveLoaded(); }));
  CommunicationChannel channel(QUuid::createUuid());
  f.data->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels({CommunicationItem(channel)}); });
  f.data->transcript().addOrUpdateEntry(QDateTime::currentDateTimeUtc(), QStringLiteral("hello"), false, channel.id,
                                        TranscriptEntrySource::audio);
  ASSERT_EQ(f.data->transcript().entries().size(), 1);
  // The entry is kept as a handle to the transcript's own object, so the later checks see what the
  // section does to it.
  const auto entry = f.data->transcript().entries()[0];
  entry->setTranslatedText(QStringLiteral("bonjour"));

  TranslationSection section(*f.data, true);
  emit section.languageMenu()->activated(0);  // the default, as already stored
  EXPECT_EQ(entry->translatedText(), QStringLiteral("bonjour"));
  emit section.languageMenu()->activated(2);
  EXPECT_EQ(entry->translatedText(), std::nullopt);
}

}  // namespace
}  // namespace quorvel::test
