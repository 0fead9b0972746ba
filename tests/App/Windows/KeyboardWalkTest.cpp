// Everything is reachable without a mouse: Tab and Shift+Tab visit every control of every
// window, page, sheet and editor, every button and link among them, the links open from the
// keyboard, every context menu opens from it, and every command of the menu bar has its keys.
#include "ApplicationFixture.h"
#include "EveryAppearance.h"
#include "SurfaceTour.h"
#include "Transcript/Transcript.h"
#include "Transcript/TranscriptEntry.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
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

// The addresses of the links in a label's text.
QStringList linksOf(const QLabel* label) {
  QStringList hrefs;
  static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
  for (auto match = href.globalMatch(label->text()); match.hasNext();) hrefs.append(match.next().captured(1));
  return hrefs;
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
  // Focus arrives at the first stop as the key would bring it.
  stops.front()->setFocus(direction.key == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  if (!waitUntil([&] { return QApplication::focusWidget() == stops.front(); })) {
    ADD_FAILURE() << surface.toStdString() << ": " << describe(stops.front()) << " takes no focus";
    return walked;
  }
  reached.insert(stops.front());
  walked.path = describe(stops.front());
  qsizetype presses = 2 * stops.size() + 2;
  int stays = 0;  // presses that kept the focus where it was
  for (qsizetype press = 0; press < presses; ++press) {
    QWidget* from = QApplication::focusWidget();
    QTest::keyClick(from, direction.key, direction.modifiers);
    // Where the press itself put the focus, read before what is queued runs: a timer or a reply
    // may then disable or hide that control, and Qt hands its focus on, back to `from` maybe.
    QWidget* const landed = QApplication::focusWidget();
    const QPointer<QWidget> landedStill = landed;
    QCoreApplication::processEvents();
    QWidget* to = QApplication::focusWidget();
    const bool handedOn = landed && landed != to && (!landedStill || !landed->isEnabled() || !landed->isVisible());
    const bool leftFirst = handedOn && landedStill && landed->window() != window;
    if (leftFirst || !to || to->window() != window) {
      ADD_FAILURE() << surface.toStdString() << ": " << direction.name << " from " << describe(from)
                    << " leaves the window for " << describe(leftFirst ? landed : to);
      return walked;
    }
    // A label goes from link to link before Tab leaves it (a press may go to where it already is).
    auto* label = qobject_cast<QLabel*>(from);
    const QWidget* moved = handedOn ? landed : to;
    stays = moved == from ? stays + 1 : 0;
    const bool toNextLink = moved == from && label && stays <= linksOf(label).size();
    if (moved == from && stops.size() > 1 && !toNextLink) {
      ADD_FAILURE() << surface.toStdString() << ": " << direction.name << " stays in " << describe(from);
      return walked;
    }
    if (toNextLink) {
      ++presses;
      continue;
    }
    if (handedOn) {
      if (landedStill) reached.insert(landed);
      walked.path += " > " + (landedStill ? describe(landed) : std::string("a control since removed")) +
                     " (which hands the focus on to " + describe(to) + ")";
      if (to == from) continue;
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

void closePopups() {
  while (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    QCoreApplication::processEvents();
  }
}

// What a click can press: buttons and links, less the parts Qt builds into its own controls.
bool isPressable(QWidget* widget) {
  if (widget->objectName().startsWith(QLatin1String("qt_")) || widget->testAttribute(Qt::WA_TransparentForMouseEvents))
    return false;
  if (qobject_cast<QLineEdit*>(widget->parentWidget()) || qobject_cast<QTabBar*>(widget->parentWidget())) return false;
  if (qobject_cast<QAbstractButton*>(widget)) return true;
  auto* label = qobject_cast<QLabel*>(widget);
  return label && label->text().contains(QLatin1String("<a "));
}

// A radio button is reached through its group: Tab stops at one of them, the arrows choose.
bool inGroupWithAStop(QWidget* widget, const QList<QPointer<QWidget>>& stops) {
  auto* radio = qobject_cast<QRadioButton*>(widget);
  if (!radio || !radio->autoExclusive()) return false;
  return std::any_of(stops.begin(), stops.end(), [&](const QPointer<QWidget>& stop) {
    return qobject_cast<QRadioButton*>(stop.data()) && stop->parentWidget() == radio->parentWidget();
  });
}

// A button whose command has keys of its own needs no Tab stop.
bool hasKeys(QWidget* widget) {
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (!button) return false;
  auto* tool = qobject_cast<QToolButton*>(button);
  return !button->shortcut().isEmpty() || (tool && tool->defaultAction() && !tool->defaultAction()->shortcut().isEmpty());
}

// The addresses a link opens, gathered instead of handed to the desktop.
class OpenedLinks : public QObject {
  Q_OBJECT

 public:
  static inline const QStringList kSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
  OpenedLinks() {
    for (const QString& scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~OpenedLinks() override {
    for (const QString& scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
  }
  QStringList urls;

 public slots:
  void open(const QUrl& url) { urls.append(url.toString()); }
};

// The titles of a menu's items, separators as "-".
QStringList titlesOf(const QMenu* menu) {
  QStringList titles;
  for (const QAction* action : menu->actions()) titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
  return titles;
}

// A place that shows a context menu on a right click: where the click goes, and the control
// that has the keyboard when that menu is asked for from it.
struct MenuPlace {
  QString name;
  QPointer<QWidget> target;
  QPoint point;
  QPointer<QWidget> keyboard;
};

// The first control inside `widget` that Tab stops at, or the widget itself when it is one.
QWidget* keyboardControlOf(QWidget* widget) {
  if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) return widget;
  for (QWidget* child : widget->findChildren<QWidget*>())
    if ((child->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && child->isVisible() && child->isEnabled()) return child;
  return nullptr;
}

// The current item of `view`, made the first one when it has none.
QModelIndex currentOrFirst(QAbstractItemView* view) {
  QModelIndex index = view->currentIndex();
  if (index.isValid() || !view->model() || view->model()->rowCount(view->rootIndex()) == 0) return index;
  index = view->model()->index(0, 0, view->rootIndex());
  view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  return index;
}

// Every place of `window` that a right click might open a menu on: lists and tables at their
// current item, row headers at the current row, and each control with a menu of its own.
QList<MenuPlace> menuPlaces(QWidget* window) {
  QList<MenuPlace> places;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->window() != window || !widget->isVisible() || !widget->isEnabled()) continue;
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                         : widget->objectName();
    if (auto* header = qobject_cast<QHeaderView*>(widget)) {
      auto* table = qobject_cast<QAbstractItemView*>(header->parentWidget());
      if (header->contextMenuPolicy() != Qt::CustomContextMenu || !table) continue;
      const QModelIndex current = currentOrFirst(table);
      if (!current.isValid()) continue;
      const int section = header->orientation() == Qt::Vertical ? current.row() : current.column();
      const int middle = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
      const QPoint point = header->orientation() == Qt::Vertical ? QPoint(header->viewport()->width() / 2, middle)
                                                                 : QPoint(middle, header->viewport()->height() / 2);
      places.append({table->objectName() + QStringLiteral("'s header"), header->viewport(), point, table});
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
      const QModelIndex current = currentOrFirst(view);
      if (!current.isValid()) continue;
      view->scrollTo(current);
      places.append({name, view->viewport(), view->visualRect(current).center(), view});
    } else if (widget->contextMenuPolicy() == Qt::CustomContextMenu && !qobject_cast<QAbstractItemView*>(widget->parentWidget())) {
      places.append({name, widget, widget->rect().center(), keyboardControlOf(widget)});
    }
  }
  return places;
}

// The alert asking for a replacement that a channel on a gone device (the tour has one) brings
// up once the devices settle, waited for; null when it does not come.
QDialog* goneDeviceAlert(MainWindow& main) {
  QDialog* alert = nullptr;
  const bool shown = waitUntil([&] {
    alert = main.findChild<QDialog*>(QStringLiteral("unavailableDevicesAlert"));
    return alert && alert->isVisible();
  });
  return shown ? alert : nullptr;
}

// Escape from wherever the keyboard is puts the sheet that has it away; false when a modal
// window stays.
bool escapeTheSheet() {
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  return waitUntil([&] { return QApplication::activeModalWidget() == nullptr; });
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
  int pressables = 0;
  int links = 0;
  QSet<QString> menusFromKeys;
  OpenedLinks opened;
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
  // Past the walk: what a click presses, the links and the context menus, from the keyboard.
  auto reachSurface = [&](const QString& surface, QWidget* window) {
    const QList<QPointer<QWidget>> stops = tabStops(window);
    // A button or link a click presses is pressed from the keyboard too: Tab stops at it, or
    // its command has keys.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      if (widget->window() != window || !widget->isVisible() || !widget->isEnabled() || !isPressable(widget)) continue;
      ++pressables;
      EXPECT_TRUE(stops.contains(widget) || hasKeys(widget) || inGroupWithAStop(widget, stops))
          << surface.toStdString() << ": " << describe(widget) << " is pressed with a click alone (focus policy "
          << widget->focusPolicy() << ")";
    }
    // Each link of a label opens from the keyboard: Return on it, Tab to the next.
    for (QLabel* label : window->findChildren<QLabel*>()) {
      if (label->window() != window || !label->isVisible() || !isPressable(label)) continue;
      const QStringList hrefs = linksOf(label);
      links += static_cast<int>(hrefs.size());
      opened.urls.clear();
      label->setFocus(Qt::TabFocusReason);
      for (qsizetype i = 0; i < hrefs.size() && QApplication::focusWidget() == label; ++i) {
        if (i > 0) QTest::keyClick(label, Qt::Key_Tab);
        QTest::keyClick(label, Qt::Key_Return);
      }
      EXPECT_EQ(opened.urls, hrefs) << surface.toStdString() << ": " << describe(label)
                                    << " opens these links from the keyboard";
    }
    // Whatever opens a menu on a right click opens the same one from the keyboard: Shift+F10
    // and the Menu key, pressed where the keyboard is.
    for (const MenuPlace& place : menuPlaces(window)) {
      if (!place.target) continue;
      QContextMenuEvent click(QContextMenuEvent::Mouse, place.point, place.target->mapToGlobal(place.point));
      QApplication::sendEvent(place.target, &click);
      auto* clicked = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!clicked) continue;
      const QStringList titles = titlesOf(clicked);
      closePopups();
      if (!place.keyboard) {
        ADD_FAILURE() << surface.toStdString() << ": the menu of " << place.name.toStdString()
                      << " opens on a click, and nothing there takes the keyboard";
        continue;
      }
      for (const Direction& key : {Direction{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
                                   Direction{"the Menu key", Qt::Key_Menu, Qt::NoModifier}}) {
        place.keyboard->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : place.keyboard.data(), key.key, key.modifiers);
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_TRUE(shown && titlesOf(shown) == titles)
            << surface.toStdString() << ": " << key.name << " in " << describe(focus) << " opens "
            << (shown ? titlesOf(shown).join(QStringLiteral(", ")).toStdString() : std::string("no menu"))
            << ", not the menu of " << place.name.toStdString() << " (" << titles.join(QStringLiteral(", ")).toStdString()
            << ")";
        if (shown && titlesOf(shown) == titles) menusFromKeys.insert(place.name);
        closePopups();
      }
    }
  };
  // A channel on a device that is gone brings up the alert asking for a replacement once the
  // devices settle: it is walked too, then dismissed from the keyboard.
  MainWindow* main = a.mainWindow();
  ASSERT_NE(main, nullptr);
  QDialog* alert = goneDeviceAlert(*main);
  ASSERT_NE(alert, nullptr);
  walkSurface(QStringLiteral("Reconnect Audio Devices alert"), alert);
  reachSurface(QStringLiteral("Reconnect Audio Devices alert"), alert);
  ASSERT_TRUE(escapeTheSheet());
  QStringList visited = tour.visitAll([&](const QString& surface, QWidget* window) {
    walkSurface(surface, window);
    reachSurface(surface, window);
    // The About window is put away with Escape, as a dialog is.
    if (surface == QLatin1String("About")) {
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_Escape);
      EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); })) << "Escape leaves the About window open";
    }
  });
  visited.prepend(QStringLiteral("Reconnect Audio Devices alert"));
  EXPECT_GE(visited.size(), 20) << visited.join(QStringLiteral(", ")).toStdString();
  EXPECT_GE(surfacesWithControls, visited.size() - 2) << "most surfaces have controls";
  EXPECT_GE(links, 3) << "the About window's links and the Contact Support sheet's";
  // The places with context menus the tour shows: each answered both keys.
  for (const char* place : {"channelsOutline", "transcriptList", "automation-list", "keywordList", "matrixTable's header"})
    EXPECT_TRUE(menusFromKeys.contains(QLatin1String(place))) << "no menu of " << place << " opened from the keyboard";
  std::cout << description(GetParam()).toStdString() << ": walked " << visited.size() << " surfaces (" << surfacesWithControls << " with controls), "
            << stopCount << " tab stops (" << distinct.size() << " distinct controls) both ways, " << pressables
            << " buttons and links, " << links << " links opened from the keyboard, context menus of "
            << QStringList(menusFromKeys.begin(), menusFromKeys.end()).join(QStringLiteral(", ")).toStdString()
            << " opened with both keys\n";
}

// The walk holds while the window changes under it. Mark As Read is disabled once the rows it
// would mark have been seen, which happens on a timer while the keyboard may be on it; Qt then
// hands the keyboard on to the next control (back where Shift+Tab came from). The press did
// reach it, and Shift+Tab goes on from where the keyboard went.
TEST_P(KeyboardWalk, ACommandDisabledWhileItHasTheKeyboardHandsItOnAndTheWalkGoesOn) {
  Application a;
  SurfaceTour tour(a);
  tour.furnish();
  wear(a, GetParam());
  MainWindow* main = a.mainWindow();
  ASSERT_NE(main, nullptr);
  // The tour's channel on a gone device brings up its alert once the devices settle, a sheet that
  // takes the keyboard: it is dismissed first, or it could open in the middle of the walk.
  QDialog* alert = goneDeviceAlert(*main);
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(bringToFront(alert));
  ASSERT_TRUE(escapeTheSheet());
  main->viewModel().setShowInspector(true);
  ASSERT_TRUE(bringToFront(main));
  // The rows stay unread until the test marks them: their own timer would race the walk.
  const QList<TranscriptEntryPtr> entries = a.data().transcript().entries();
  ASSERT_FALSE(entries.isEmpty());
  for (const TranscriptEntryPtr& entry : entries) {
    entry->setSeenDelay(std::chrono::hours(24));
    entry->setHasBeenSeen(false);
    entry->startSeenTimer();
  }
  auto* markAsRead = main->findChild<QAction*>(QStringLiteral("mark-as-read"));
  ASSERT_NE(markAsRead, nullptr);
  ASSERT_TRUE(waitUntil([&] { return markAsRead->isEnabled(); }));
  QToolButton* button = nullptr;
  for (auto* tool : main->findChildren<QToolButton*>())
    if (tool->defaultAction() == markAsRead) button = tool;
  ASSERT_NE(button, nullptr);
  const QList<QPointer<QWidget>> stops = tabStops(main);
  ASSERT_TRUE(stops.contains(button));

  // Once Shift+Tab brings the keyboard to Mark As Read, the rows count as seen, as when their
  // time on screen runs out just then.
  bool seen = false;
  QObject context;
  QObject::connect(qApp, &QApplication::focusChanged, &context, [&](QWidget*, QWidget* now) {
    if (now != button || seen) return;
    seen = true;
    QMetaObject::invokeMethod(
        &context,
        [&] {
          for (const TranscriptEntryPtr& entry : entries) entry->markSeen();
          // The command follows the rows before the walk reads where the keyboard is.
          EXPECT_TRUE(waitUntil([&] { return !markAsRead->isEnabled(); }));
        },
        Qt::QueuedConnection);
  });
  const Walked walked = walk(QStringLiteral("main window"), main, stops, kDirections[1]);
  ASSERT_TRUE(seen) << "Shift+Tab never brought the keyboard to Mark As Read; it goes " << walked.path;
  EXPECT_FALSE(markAsRead->isEnabled());
  EXPECT_TRUE(walked.reached.contains(button)) << walked.path;
  for (const QPointer<QWidget>& stop : stops) {
    if (!stop || !stop->isVisible() || !stop->isEnabled()) continue;
    EXPECT_TRUE(walked.reached.contains(stop) || reachedThroughItsGroup(stop, walked.reached))
        << "Shift+Tab never reaches " << describe(stop) << "; it goes " << walked.path;
  }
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

#include "KeyboardWalkTest.moc"
