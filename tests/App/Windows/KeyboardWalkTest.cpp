// Everything is reachable without a mouse: Tab and Shift+Tab visit every control of every
// window, page, sheet and editor, and every command of the menu bar has its keys.
#include "ApplicationFixture.h"
#include "EveryAppearance.h"
#include "SurfaceTour.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace quorvel::test {
namespace {

// The controls of `window` that Tab may stop at: enabled, shown, taking focus from the keyboard
// (a widget that hands its focus to another is reached through that one).
QList<QPointer<QWidget>> tabStops(QWidget* window) {
  QList<QPointer<QWidget>> stops;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->window() != window || widget->focusProxy() || !widget->isEnabled() || !widget->isVisible()) continue;
    if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
    stops.append(widget);
  }
  return stops;
}

std::string describe(QWidget* widget) {
  if (!widget) return "nothing";
  QString text = QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty()) text += QStringLiteral(" '") + widget->objectName() + QLatin1Char('\'');
  if (!widget->accessibleName().isEmpty()) text += QStringLiteral(" \"") + widget->accessibleName() + QLatin1Char('"');
  return text.toStdString();
}

struct Direction {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};
// Shift+Tab arrives as Backtab with Shift held, as the desktop sends it.
const Direction kDirections[] = {{"Tab", Qt::Key_Tab, Qt::NoModifier},
                                 {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier}};

// Presses the key of `direction` from the first stop until focus comes round again (or twice
// as many presses as there are stops), checking that every press moves to another control of
// the window; returns the controls reached.
struct Walked {
  QSet<QWidget*> reached;
  std::string path;  // the controls in the order reached, for a message
};

Walked walk(const QString& surface, QWidget* window, const QList<QPointer<QWidget>>& stops,
            const Direction& direction) {
  Walked walked;
  QSet<QWidget*>& reached = walked.reached;
  stops.front()->setFocus(Qt::OtherFocusReason);
  if (!waitUntil([&] { return QApplication::focusWidget() == stops.front(); })) {
    ADD_FAILURE() << surface.toStdString() << ": " << describe(stops.front()) << " takes no focus";
    return walked;
  }
  reached.insert(stops.front());
  walked.path = describe(stops.front());
  const qsizetype presses = 2 * stops.size() + 2;
  for (qsizetype press = 0; press < presses; ++press) {
    QWidget* from = QApplication::focusWidget();
    QTest::keyClick(from, direction.key, direction.modifiers);
    QCoreApplication::processEvents();
    QWidget* to = QApplication::focusWidget();
    if (!to || to->window() != window) {
      ADD_FAILURE() << surface.toStdString() << ": " << direction.name << " from " << describe(from)
                    << " leaves the window for " << describe(to);
      return walked;
    }
    if (to == from && stops.size() > 1) {
      ADD_FAILURE() << surface.toStdString() << ": " << direction.name << " stays in " << describe(from);
      return walked;
    }
    if (to == stops.front() && press > 0) break;
    reached.insert(to);
    walked.path += " > " + describe(to);
  }
  return walked;
}

// Tab stops once in a group of radio buttons, at the checked one; the arrows choose within it.
bool reachedThroughItsGroup(QWidget* stop, const QSet<QWidget*>& reached) {
  auto* radio = qobject_cast<QRadioButton*>(stop);
  if (!radio || !radio->autoExclusive() || radio->isChecked()) return false;
  for (QWidget* other : reached) {
    auto* sibling = qobject_cast<QRadioButton*>(other);
    if (sibling && sibling->autoExclusive() && sibling->parentWidget() == radio->parentWidget()) return true;
  }
  return false;
}

// Each walk runs in every appearance.
class KeyboardWalk : public ::testing::TestWithParam<Appearance> {};

// Each control Tab can stop at is reached by Tab and by Shift+Tab, and neither key stays in a
// control (a table walking its cells, a field typing a tab) or leaves the window.
TEST_P(KeyboardWalk, TabAndShiftTabReachEveryControlOfEverySurface) {
  Application a;
  SurfaceTour tour(a);
  tour.furnish();
  wear(a, GetParam());
  int surfacesWithControls = 0;
  qsizetype stopCount = 0;
  QSet<QWidget*> distinct;
  auto walkSurface = [&](const QString& surface, QWidget* window) {
    ASSERT_TRUE(bringToFront(window)) << surface.toStdString();
    const QList<QPointer<QWidget>> stops = tabStops(window);
    if (stops.isEmpty()) return;
    ++surfacesWithControls;
    stopCount += stops.size();
    for (const Direction& direction : kDirections) {
      const Walked walked = walk(surface, window, stops, direction);
      for (const QPointer<QWidget>& stop : stops) {
        // A control the walk's own focus changes removed or hid is no longer a stop.
        if (!stop || !stop->isVisible() || !stop->isEnabled()) continue;
        distinct.insert(stop);
        EXPECT_TRUE(walked.reached.contains(stop) || reachedThroughItsGroup(stop, walked.reached))
            << surface.toStdString() << ": " << direction.name << " never reaches " << describe(stop)
            << "; it goes " << walked.path;
      }
    }
  };
  // A channel on a device that is gone brings up the alert asking for a replacement once the
  // devices settle: it is walked too, then dismissed from the keyboard.
  MainWindow* main = a.mainWindow();
  ASSERT_NE(main, nullptr);
  QDialog* alert = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    alert = main->findChild<QDialog*>(QStringLiteral("unavailableDevicesAlert"));
    return alert && alert->isVisible();
  }));
  walkSurface(QStringLiteral("Reconnect Audio Devices alert"), alert);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
  QStringList visited = tour.visitAll(walkSurface);
  visited.prepend(QStringLiteral("Reconnect Audio Devices alert"));
  EXPECT_GE(visited.size(), 20) << visited.join(QStringLiteral(", ")).toStdString();
  EXPECT_GE(surfacesWithControls, visited.size() - 2) << "most surfaces have controls";
  std::cout << description(GetParam()).toStdString() << ": walked " << visited.size() << " surfaces (" << surfacesWithControls << " with controls), "
            << stopCount << " tab stops (" << distinct.size() << " distinct controls) both ways\n";
}

// The menus of a bar, each with the menus inside it.
void eachMenu(QMenu* menu, const std::function<void(QMenu*)>& visit) {
  visit(menu);
  for (QAction* action : menu->actions())
    if (action->menu()) eachMenu(action->menu(), visit);
}

// The mnemonic of a title, upper-cased; empty without one.
QString mnemonicOf(const QString& title) {
  const QKeySequence mnemonic = QKeySequence::mnemonic(title);
  return mnemonic.isEmpty() ? QString() : mnemonic.toString(QKeySequence::PortableText).toUpper();
}

// Every top-level menu opens with Alt and a letter of its own, and every item of every menu has
// a letter (unique in its menu) or a shortcut; the configurations the person named are reached
// with the arrows.
TEST_P(KeyboardWalk, EveryMenuCommandHasKeysAndNoMenuRepeatsALetter) {
  Application a;
  wear(a, GetParam());
  MainWindow* main = a.mainWindow();
  ASSERT_NE(main, nullptr);
  const QList<QAction*> named = a.commands().configurationActions();
  ASSERT_FALSE(named.isEmpty());
  QSet<QString> topLetters;
  int commands = 0;
  for (QAction* top : main->menuBar()->actions()) {
    ASSERT_TRUE(top->menu());
    const QString letter = mnemonicOf(top->text());
    EXPECT_FALSE(letter.isEmpty()) << "the " << top->text().toStdString() << " menu has no letter";
    EXPECT_FALSE(topLetters.contains(letter)) << top->text().toStdString() << " repeats " << letter.toStdString();
    topLetters.insert(letter);
    eachMenu(top->menu(), [&](QMenu* menu) {
      QSet<QString> letters;
      for (QAction* item : menu->actions()) {
        if (item->isSeparator() || named.contains(item)) continue;
        ++commands;
        const QString itemLetter = mnemonicOf(item->text());
        EXPECT_TRUE(!itemLetter.isEmpty() || !item->shortcut().isEmpty())
            << menu->title().toStdString() << ": " << item->text().toStdString() << " has no keys";
        if (itemLetter.isEmpty()) continue;
        EXPECT_FALSE(letters.contains(itemLetter))
            << menu->title().toStdString() << ": " << item->text().toStdString() << " repeats " << itemLetter.toStdString();
        letters.insert(itemLetter);
      }
    });
  }
  EXPECT_GE(commands, 25);
  std::cout << description(GetParam()).toStdString() << ": checked " << topLetters.size() << " menus and " << commands << " menu commands\n";
}

void closePopups() {
  while (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    QCoreApplication::processEvents();
  }
}

// F10 opens the first menu; Alt with a menu's letter opens that menu; a letter in an open
// menu runs its command.
TEST_P(KeyboardWalk, F10AndAltLettersOpenTheMenusAndALetterRunsACommand) {
  Application a;
  wear(a, GetParam());
  MainWindow* main = a.mainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(bringToFront(main));
  const QList<QAction*> tops = main->menuBar()->actions();
  ASSERT_FALSE(tops.isEmpty());

  QTest::keyClick(main, Qt::Key_F10);
  EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == tops.front()->menu(); }))
      << "F10 opens " << describe(QApplication::activePopupWidget());
  closePopups();

  for (QAction* top : tops) {
    ASSERT_TRUE(bringToFront(main));
    const QKeySequence mnemonic = QKeySequence::mnemonic(top->text());
    ASSERT_FALSE(mnemonic.isEmpty());
    QTest::keySequence(main, mnemonic);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == top->menu(); }))
        << mnemonic.toString().toStdString() << " opens " << describe(QApplication::activePopupWidget())
        << " instead of " << top->text().toStdString();
    closePopups();
  }

  // Alt+W, then A: the Activity Log.
  ASSERT_TRUE(bringToFront(main));
  QTest::keyClick(main, Qt::Key_W, Qt::AltModifier);
  ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A);
  EXPECT_TRUE(waitUntil([&] {
    QWidget* log = a.windows().singleWindow(Scenes::kActivityLog);
    return log && log->isVisible();
  }));
  closePopups();
}

INSTANTIATE_TEST_SUITE_P(EveryAppearance, KeyboardWalk, everyAppearance(), appearanceTitle);

}  // namespace
}  // namespace quorvel::test
