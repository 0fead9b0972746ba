#include "UI/Helpers/AppearanceManager.h"
#include "UI/Helpers/SecondaryText.h"
#include "UI/Settings/ApplicationAPISettingsPage.h"
#include "UI/Settings/HelpText.h"

#include "SettingsTestSupport.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace quorvel::test {
namespace {

// The contrast a reader gets from a label: its text colour on the background it is drawn on.
double contrastOf(const QWidget* label) {
  const QPalette& palette = label->palette();
  return SecondaryText::contrast(palette.color(QPalette::Active, label->foregroundRole()),
                                 palette.color(QPalette::Active, QPalette::Window));
}

// Whether `label` is drawn on the background of `appearance` with legible text.
bool legibleIn(const QWidget* label, Appearance appearance) {
  return label->palette().color(QPalette::Active, QPalette::Window) ==
             AppearanceManager::paletteFor(appearance)->color(QPalette::Window) &&
         contrastOf(label) >= SecondaryText::kMinimumContrast;
}

// Switches the whole application to an appearance, as the General page does. The colours
// follow through queued calls: it waits for `labels` to show the appearance, not for a time.
struct AppearanceSwitch {
  QPalette before = QApplication::palette();
  // False when a label never came to show it.
  bool use(Appearance appearance, std::initializer_list<const QWidget*> labels = {}) {
    QApplication::setPalette(*AppearanceManager::paletteFor(appearance));
    return test::waitUntil([&] {
      return std::all_of(labels.begin(), labels.end(), [&](const QWidget* label) { return legibleIn(label, appearance); });
    });
  }
  ~AppearanceSwitch() { QApplication::setPalette(before); }
};

TEST(SecondaryText, HelpTextAndTheRevealedKeyStayLegibleInLightAndDarkAndAcrossSwitches) {
  AppearanceSwitch appearance;
  appearance.use(Appearance::light);
  SettingsFixture f;
  f.data->setApiEnabled(true);
  f.data->setApiAuthEnabled(true);
  f.data->setApiKey(QStringLiteral("abc-DEF_123"));
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* help = HelpText::label(QStringLiteral("Hides the keyword in the user interface."));
  layout->addWidget(help);
  auto* page = new ApplicationAPISettingsPage(*f.data, f.services());
  layout->addWidget(page);
  window.show();
  page->revealButton()->click();
  ASSERT_EQ(page->keyLabel()->text(), QStringLiteral("abc-DEF_123"));

  for (const Appearance shown : {Appearance::light, Appearance::dark, Appearance::light}) {
    EXPECT_TRUE(appearance.use(shown, {help, page->keyLabel()})) << (shown == Appearance::dark ? "dark" : "light");
    const QColor window = help->palette().color(QPalette::Window);
    for (const QWidget* label : {static_cast<QWidget*>(help), static_cast<QWidget*>(page->keyLabel())}) {
      EXPECT_GE(contrastOf(label), SecondaryText::kMinimumContrast)
          << label->palette().color(QPalette::Active, label->foregroundRole()).name().toStdString() << " on "
          << label->palette().color(QPalette::Active, QPalette::Window).name().toStdString() << " app "
          << QApplication::palette().color(QPalette::Window).name().toStdString() << " in " << (shown == Appearance::dark ? "dark" : "light");
    }
    // Still secondary: softer than the primary text, and not the disabled colour.
    const QPalette& application = QApplication::palette();
    EXPECT_LT(contrastOf(help), SecondaryText::contrast(application.color(QPalette::WindowText), window));
    EXPECT_NE(help->palette().color(QPalette::Active, QPalette::WindowText),
              application.color(QPalette::Disabled, QPalette::WindowText));
  }
}

// A label with children of its own (selectable text has a text control) keeps its colour
// legible across appearance switches too.
TEST(SecondaryText, ALabelWithChildrenOfItsOwnFollowsTheAppearance) {
  AppearanceSwitch appearance;
  appearance.use(Appearance::light);
  QLabel label(QStringLiteral("Selectable secondary text"));
  label.setTextInteractionFlags(Qt::TextSelectableByMouse);
  ASSERT_FALSE(label.children().isEmpty());
  SecondaryText::apply(&label);
  label.show();
  for (const Appearance shown : {Appearance::dark, Appearance::light, Appearance::dark}) {
    EXPECT_TRUE(appearance.use(shown, {&label})) << (shown == Appearance::dark ? "dark" : "light");
    EXPECT_GE(contrastOf(&label), SecondaryText::kMinimumContrast) << (shown == Appearance::dark ? "dark" : "light");
  }
}

TEST(SecondaryText, TheColourReachesTheMinimumOnEveryBackgroundOfBothAppearances) {
  for (const Appearance shown : {Appearance::light, Appearance::dark}) {
    const QPalette palette = *AppearanceManager::paletteFor(shown);
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
      EXPECT_GE(SecondaryText::contrast(SecondaryText::color(palette, role), palette.color(role)),
                SecondaryText::kMinimumContrast);
    }
  }
  // The grey this replaces: 190 on 236 reads at about 1.6:1.
  EXPECT_LT(SecondaryText::contrast(QColor(190, 190, 190), QColor(236, 236, 236)), 1.7);
}

}  // namespace
}  // namespace quorvel::test
