/*
 * Checks the rows that choose a speech engine and the section that chooses a speech language. Both
 * are built over a data controller and a set of system capabilities, and a menu choice is read
 * back from the controller as the stored engine or locale. The languages and the check whether one
 * is supported arrive later, so the tests wait for the section to report that it is ready before
 * they look at the menu. The last test swaps the fixed languages for the recognisers installed on
 * the machine.
 */
#include "UI/Settings/SpeechLanguageSection.h"

#include "SettingsTestSupport.h"
#include "UI/Settings/SpeechEngineRows.h"

#include "CommonHelpers/ActorRuntime.h"
#include "Data/RecognizerLocaleSource.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"

namespace quorvel::test {
namespace {

QStringList languageTexts(const QComboBox* combo) {
  QStringList list;
  for (int i = 0; i < combo->count(); ++i) list.append(combo->itemText(i));
  return list;
}

// Only the first capability is decided here, and it controls whether a second engine is offered;
// the rest stay unset.
SystemCapabilities withNewerEngine(bool available) {
  return SystemCapabilities(SystemCapabilities::Overrides{available, std::nullopt, std::nullopt, std::nullopt});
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
  // Choosing this engine turns the etiquette option on, and the options row appears with it.
  EXPECT_EQ(f.data->speechEngine(), SpeechEngine::apple26(true));
  EXPECT_FALSE(rows.optionsRow()->isHidden());
  EXPECT_TRUE(rows.etiquetteSwitch()->isChecked());

  rows.etiquetteSwitch()->click();
  EXPECT_EQ(f.data->speechEngine(), SpeechEngine::apple26(false));
  emit rows.engineMenu()->activated(1);  // the same engine again keeps its option
  EXPECT_EQ(f.data->speechEngine(), SpeechEngine::apple26(false));
  emit rows.engineMenu()->activated(0);
  // Going to the other engine and back forgets that the option was off: it starts at true again.
  emit rows.engineMenu()->activated(1);
  EXPECT_EQ(f.data->speechEngine(), SpeechEngine::apple26(true));
}

TEST(SpeechEngineRows, OneEngineShowsNoMenu) {
  SettingsFixture f;
  f.data->setSpeechEngine(SpeechEngine::apple());
  SpeechEngineRows rows(*f.data, withNewerEngine(false));
  // With a single engine there is nothing to choose, so the whole row is hidden.
  EXPECT_TRUE(rows.engineRow()->isHidden());
  EXPECT_TRUE(rows.optionsRow()->isHidden());
}

TEST(SpeechLanguageSection, OffersSystemSettingAndTheEngineLanguages) {
  SettingsFixture f;
  SpeechLanguageSection section(*f.data, withNewerEngine(true));
  EXPECT_EQ(section.title(), QStringLiteral("Speech Processing"));
  // The list is filled asynchronously; counting the rows before this would give a number that
  // depends on timing.
  ASSERT_TRUE(waitUntil([&] { return section.hasLoadedLanguages(); }));
  auto* menu = section.languageMenu();
  EXPECT_EQ(menu->itemText(0), QStringLiteral("System Setting"));
  EXPECT_EQ(menu->currentIndex(), 0);
  EXPECT_EQ(menu->count(), 4);  // System Setting, divider, two languages
  const int german = menu->findData(QStringLiteral("de_DE"));
  // Rows 0 and 1 are System Setting and the divider, so a language starts at row 2. This also
  // catches a missing language, for which findData returns -1.
  ASSERT_GT(german, 1);
  emit menu->activated(german);
  EXPECT_EQ(f.data->speechLocale(), LocaleIdentifier{QStringLiteral("de_DE")});
  EXPECT_EQ(menu->currentIndex(), german);
  emit menu->activated(0);
  // Following the system is stored as no locale at all, not as the system's current one.
  EXPECT_EQ(f.data->speechLocale(), std::nullopt);
}

TEST(SpeechLanguageSection, AStoredLanguageTheEngineLacksStaysChosenAsNotAvailable) {
  SettingsFixture f;
  f.data->setSpeechLocale(LocaleIdentifier{QStringLiteral("fr_FR")});
  SpeechLanguageSection section(*f.data, withNewerEngine(true));
  ASSERT_TRUE(waitUntil([&] { return section.hasLoadedLanguages(); }));
  auto* menu = section.languageMenu();
  // The missing language gets no row among the others; the first row shows it with the suffix
  // until another choice is made.
  EXPECT_EQ(menu->currentIndex(), 0);
  EXPECT_TRUE(menu->itemText(0).endsWith(QStringLiteral(" (Not Available)")));
  emit menu->activated(menu->findData(QStringLiteral("en_US")));
  EXPECT_FALSE(menu->itemText(0).endsWith(QStringLiteral(" (Not Available)")));
}

// With this machine's models (Debian's US English alone), as the application runs: the menu
// lists English, a British default is recognised by it (no "Not Available", no warning), and
// French is a clear notice naming the package to install, on either engine.
TEST(SpeechLanguageSection, WithTheInstalledModelsABritishDefaultIsRecognisedAndFrenchSaysWhatToInstall) {
  SettingsFixture f;
  // The locale source is built on this runtime, so it is declared before the controller and
  // outlives it.
  ActorRuntime runtime(1);
  DataControllerServices services;
  services.settings = f.settings;
  services.deviceWatch = std::make_unique<FakeDeviceWatch>();
  services.speechSynthesisFlag = [] { return false; };
  services.speechLocales = std::make_shared<RecognizerLocaleSource>(SpeechRecognizerEnvironment::make(runtime, nullptr));
  // A controller of its own, because the fixture's one doesn't use the installed models as its
  // source of languages.
  DataController data(std::move(services));
  data.setSpeechEngine(SpeechEngine::apple());
  data.setSpeechLocale(LocaleIdentifier{QStringLiteral("en_GB")});
  SpeechLanguageSection section(data, withNewerEngine(true));
  // The isVisible() check at the end needs this: a child of a window that isn't shown never counts
  // as visible.
  section.show();
  // The language list and the support check finish separately, so both have to be done.
  ASSERT_TRUE(waitUntil([&] { return section.hasLoadedLanguages() && !section.isCheckingSupport(); }));
  auto* menu = section.languageMenu();
  EXPECT_GE(menu->findData(QStringLiteral("en_US")), 2) << "the installed language follows the first entries";
  EXPECT_EQ(menu->currentIndex(), 0);
  EXPECT_FALSE(menu->itemText(0).contains(QStringLiteral("Not Available"))) << menu->itemText(0).toStdString();
  EXPECT_TRUE(section.isLanguageSupported());
  EXPECT_FALSE(section.notice()->text().contains(QStringLiteral("Important")));

  data.setSpeechLocale(LocaleIdentifier{QStringLiteral("fr_FR")});
  // Waiting for the check to end isn't enough, since the earlier answer for British English may
  // still stand. The wait ends only when the new answer is there.
  ASSERT_TRUE(waitUntil([&] { return !section.isCheckingSupport() && !section.isLanguageSupported(); }));
  EXPECT_TRUE(menu->itemText(0).endsWith(QStringLiteral(" (Not Available)")));
  EXPECT_TRUE(section.notice()->text().contains(QStringLiteral("pocketsphinx-fr-fr"))) << section.notice()->text().toStdString();
  data.setSpeechEngine(SpeechEngine::apple26(true));
  EXPECT_TRUE(section.notice()->isVisible()) << "the in-process engine uses the same models";
}

}  // namespace
}  // namespace quorvel::test
