/*
 * Checks the persona menu with and without a language model. The section is given the availability
 * when it is built, which decides the rows that can be chosen and whether the notice shows, and a
 * choice is stored as the controller's language mode.
 */
#include "UI/Settings/PersonaSection.h"

#include "Platform/LanguageModel/UnavailableLanguageModel.h"

#include "SettingsTestSupport.h"

#include <QStandardItemModel>

namespace quorvel::test {
namespace {

// A combo box filled in the usual way keeps its rows in a QStandardItemModel, where each item has
// its own enabled flag. With another kind of model the cast would give null.
bool enabled(const QComboBox* combo, int row) {
  return qobject_cast<QStandardItemModel*>(combo->model())->item(row)->isEnabled();
}

TEST(PersonaSection, WithoutTheModelOnlyOffCanBeChosenAndTheNoticeGivesTheModelsReason) {
  SettingsFixture f;
  // Stored before the section is built, so the menu has to show a current persona that it does not
  // let the user choose.
  f.data->setLanguageMode(LanguageMode::pirate);
  PersonaSection section(*f.data, UnavailableLanguageModel().availability());
  auto* menu = section.personaMenu();
  QStringList titles;
  for (int i = 0; i < menu->count(); ++i) titles.append(menu->itemText(i));
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Off"), QStringLiteral("Emoji Only"), QStringLiteral("Emoji Sprinkle"),
                                 QStringLiteral("Gen Alpha"), QStringLiteral("Haiku"), QStringLiteral("Pirate"),
                                 QStringLiteral("Shakespearean"), QStringLiteral("Valley Girl"), QStringLiteral("Yoda")}));
  EXPECT_TRUE(enabled(menu, 0));
  // Starts at 1 because row 0, "Off", stays available without the model.
  for (int i = 1; i < menu->count(); ++i) EXPECT_FALSE(enabled(menu, i)) << i;
  EXPECT_EQ(menu->currentText(), QStringLiteral("Pirate"));
  EXPECT_FALSE(section.unavailableNotice()->isHidden());
  EXPECT_EQ(section.unavailableNotice()->text(), QStringLiteral("\u26A0 ") + UnavailableLanguageModel::reason());
  emit menu->activated(0);
  EXPECT_EQ(f.data->languageMode(), LanguageMode::off);
}

TEST(PersonaSection, WithTheModelEveryPersonaCanBeChosen) {
  SettingsFixture f;
  PersonaSection section(*f.data, LanguageModelAvailability::available());
  auto* menu = section.personaMenu();
  EXPECT_TRUE(section.unavailableNotice()->isHidden());
  for (int i = 0; i < menu->count(); ++i) EXPECT_TRUE(enabled(menu, i)) << i;
  const int yoda = menu->findText(QStringLiteral("Yoda"));
  emit menu->activated(yoda);
  EXPECT_EQ(f.data->languageMode(), LanguageMode::yoda);
  EXPECT_EQ(section.title(), QStringLiteral("Sandbox"));
}

}  // namespace
}  // namespace quorvel::test
