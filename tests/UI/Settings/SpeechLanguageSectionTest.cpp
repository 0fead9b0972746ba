#include "UI/Settings/SpeechLanguageSection.h"

#include "SettingsTestSupport.h"
#include "UI/Settings/SpeechEngineRows.h"

namespace quorvel::test {
namespace {

QStringList languageTexts(const QComboBox* combo) {
  QStringList list;
  for (int i = 0; i < combo->count(); ++i) list.append(combo->itemText(i));
  return list;
}

SystemCapabilities withNewerEngine(bool available) {
  return SystemCapabilities(SystemCapabilities::Overrides{available, std::nullopt, std::nullopt});
}

TEST(SpeechEngineRows, BothEnginesOfferTheMenuAndTheEtiquetteOption) {
  SettingsFixture f;
  f.data->setSpeechEngine(SpeechEngine::apple());
  SpeechEngineRows rows(*f.data, withNewerEngine(true));
  EXPECT_FALSE(rows.engineRow()->isHidden());
  // Named by how they run on this system, never after another vendor.
  EXPECT_EQ(languageTexts(rows.engineMenu()),
            (QStringList{QStringLiteral("On-device (separate process)"), QStringLiteral("On-device")}));
  EXPECT_EQ(rows.engineMenu()->currentText(), QStringLiteral("On-device (separate process)"));
  EXPECT_TRUE(rows.optionsRow()->isHidden());

  emit rows.engineMenu()->activated(1);
  EXPECT_EQ(f.data->speechEngine(), SpeechEngine::apple26(true));
  EXPECT_FALSE(rows.optionsRow()->isHidden());
  EXPECT_TRUE(rows.etiquetteSwitch()->isChecked());

  rows.etiquetteSwitch()->click();
  EXPECT_EQ(f.data->speechEngine(), SpeechEngine::apple26(false));
  emit rows.engineMenu()->activated(1);  // the same engine again keeps its option
  EXPECT_EQ(f.data->speechEngine(), SpeechEngine::apple26(false));
  emit rows.engineMenu()->activated(0);
  emit rows.engineMenu()->activated(1);
  EXPECT_EQ(f.data->speechEngine(), SpeechEngine::apple26(true));
}

TEST(SpeechEngineRows, OneEngineShowsNoMenu) {
  SettingsFixture f;
  f.data->setSpeechEngine(SpeechEngine::apple());
  SpeechEngineRows rows(*f.data, withNewerEngine(false));
  EXPECT_TRUE(rows.engineRow()->isHidden());
  EXPECT_TRUE(rows.optionsRow()->isHidden());
}

TEST(SpeechLanguageSection, OffersSystemSettingAndTheEngineLanguages) {
  SettingsFixture f;
  SpeechLanguageSection section(*f.data, withNewerEngine(true));
  EXPECT_EQ(section.title(), QStringLiteral("Speech Processing"));
  ASSERT_TRUE(waitUntil([&] { return section.hasLoadedLanguages(); }));
  auto* menu = section.languageMenu();
  EXPECT_EQ(menu->itemText(0), QStringLiteral("System Setting"));
  EXPECT_EQ(menu->currentIndex(), 0);
  EXPECT_EQ(menu->count(), 4);  // System Setting, divider, two languages
  const int german = menu->findData(QStringLiteral("de_DE"));
  ASSERT_GT(german, 1);
  emit menu->activated(german);
  EXPECT_EQ(f.data->speechLocale(), LocaleIdentifier{QStringLiteral("de_DE")});
  EXPECT_EQ(menu->currentIndex(), german);
  emit menu->activated(0);
  EXPECT_EQ(f.data->speechLocale(), std::nullopt);
}

TEST(SpeechLanguageSection, AStoredLanguageTheEngineLacksStaysChosenAsNotAvailable) {
  SettingsFixture f;
  f.data->setSpeechLocale(LocaleIdentifier{QStringLiteral("fr_FR")});
  SpeechLanguageSection section(*f.data, withNewerEngine(true));
  ASSERT_TRUE(waitUntil([&] { return section.hasLoadedLanguages(); }));
  auto* menu = section.languageMenu();
  EXPECT_EQ(menu->currentIndex(), 0);
  EXPECT_TRUE(menu->itemText(0).endsWith(QStringLiteral(" (Not Available)")));
  emit menu->activated(menu->findData(QStringLiteral("en_US")));
  EXPECT_FALSE(menu->itemText(0).endsWith(QStringLiteral(" (Not Available)")));
}

}  // namespace
}  // namespace quorvel::test
