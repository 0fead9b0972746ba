/*
 * Checks how window preferences travel between the persistent store and the view models of open
 * main windows. A window reads stored values as it opens, and a later change in one model is
 * written to the store, from which the other windows take it up. The tests count writes by spying
 * on the store's change signal, so a value that bounces back shows up as an extra write. The last
 * test drives StorageSync alone, with two plain variables as its sides.
 */
#include "ShellTestSupport.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/StorageSync.h"
#include "UI/Shell/WindowPreferences.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QToolBar>
#include <gtest/gtest.h>

#include <limits>

namespace quorvel::test {
namespace {

// The keys are spelled out in full rather than built with WindowPreferences. A change to the key
// format would orphan values already stored, and it fails here.
const QString kFloating = QStringLiteral("scene-preference.main.floating-window");
const QString kTranslucent = QStringLiteral("scene-preference.main.translucent-window");
const QString kFontSize = QStringLiteral("scene-preference.main.font-size");
const QString kKeepCurrent = QStringLiteral("scene-preference.main.keep-current");
const QString kShowInspector = QStringLiteral("scene-preference.main.show-inspector");

// Counts the recorded signals whose first argument is the given key. A spy records only from its
// creation on, so where it is placed in a test decides what counts.
int writesOf(const QSignalSpy& spy, const QString& key) {
  int count = 0;
  for (const auto& arguments : spy) count += arguments.at(0).toString() == key ? 1 : 0;
  return count;
}

TEST(WindowPreferences, KeysOfMainAndTranscriptWindows) {
  EXPECT_EQ(WindowPreferences::main().key(WindowPreferences::kFloatingWindow), kFloating);
  EXPECT_EQ(WindowPreferences::main().key(WindowPreferences::kShowInspector), kShowInspector);
  const QUuid id = QUuid::fromString(QStringLiteral("{0b5a3c4e-1111-4222-8333-444455556666}"));
  // The id appears in upper case and without braces, although it was given in lower case with
  // them. With no id, the word default takes its place.
  EXPECT_EQ(WindowPreferences::transcript(id).key(WindowPreferences::kFontSize),
            QStringLiteral("scene-preference.transcript.0B5A3C4E-1111-4222-8333-444455556666.font-size"));
  EXPECT_EQ(WindowPreferences::transcript(std::nullopt).key(WindowPreferences::kKeepCurrent),
            QStringLiteral("scene-preference.transcript.default.keep-current"));
}

TEST(WindowPreferences, StoredValuesWinWhenAWindowOpensWithoutBeingWrittenBack) {
  ShellFixture f;
  f.preferences.setBool(kFloating, true);
  f.preferences.setBool(kTranslucent, true);
  f.preferences.setDouble(kFontSize, 28);
  f.preferences.setString(WindowPreferences::kTranscriptFontKey, QStringLiteral("Serif"));
  f.preferences.setBool(kKeepCurrent, false);
  f.preferences.setBool(kShowInspector, false);
  // Created after the values are stored, so it sees only writes that opening the window causes.
  // There must be none for the keys checked below.
  QSignalSpy writes(&f.preferences, &PreferenceStore::valueChanged);

  auto* window = f.windows->openMainWindow();
  auto& model = window->viewModel();
  EXPECT_TRUE(model.floatingWindow());
  EXPECT_TRUE(model.translucentWindow());
  EXPECT_EQ(model.fontSize(), 28);
  EXPECT_EQ(model.fontName(), QStringLiteral("Serif"));
  EXPECT_FALSE(model.keepCurrent());
  EXPECT_FALSE(model.showInspector());
  for (const auto& key : {kFloating, kTranslucent, kFontSize, kKeepCurrent, kShowInspector}) {
    EXPECT_EQ(writesOf(writes, key), 0) << key.toStdString();
  }

  // What a person sees: the window floats, is translucent, and has no inspector column.
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_DOUBLE_EQ(window->windowOpacity(), 0.8);
  EXPECT_FALSE(window->splitView()->inspector()->isVisible());
  EXPECT_FALSE(window->inspectorAction()->isChecked());
}

TEST(WindowPreferences, AChangeInOneWindowIsStoredOnceAndReachesEveryMainWindow) {
  ShellFixture f;
  auto* first = f.windows->openMainWindow();
  auto* second = f.windows->openMainWindow(QUuid::createUuid());
  QSignalSpy writes(&f.preferences, &PreferenceStore::valueChanged);

  first->viewModel().setTranslucentWindow(true);
  // One write in total: the second window takes the value over without storing it again.
  EXPECT_EQ(writesOf(writes, kTranslucent), 1);
  EXPECT_TRUE(f.preferences.boolValue(kTranslucent, false));
  EXPECT_TRUE(second->viewModel().translucentWindow());
  EXPECT_DOUBLE_EQ(second->windowOpacity(), 0.8);

  second->viewModel().setFloatingWindow(true);
  EXPECT_TRUE(first->viewModel().floatingWindow());
  EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Qt hides a window when its flags change, so the floating flag alone is not enough; the window
  // has to be shown again.
  EXPECT_TRUE(first->isVisible());

  // A main window opened afterwards comes up floating and translucent too.
  auto* later = f.windows->openMainWindow(QUuid::createUuid());
  EXPECT_TRUE(later->viewModel().floatingWindow());
  EXPECT_TRUE(later->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  // The transcript font going from a name to absent.
  first->viewModel().setFontName(QStringLiteral("Mono"));
  EXPECT_EQ(second->viewModel().fontName(), QStringLiteral("Mono"));
  first->viewModel().setFontName(std::nullopt);
  // An absent font removes the key from the store instead of leaving an empty name behind.
  EXPECT_FALSE(f.preferences.contains(WindowPreferences::kTranscriptFontKey));
  EXPECT_EQ(second->viewModel().fontName(), std::nullopt);
}

TEST(WindowPreferences, StoredFontSizesAreSanitisedOnRead) {
  struct Case {
    const char* stored;
    double expected;
  };
  // Text that is not a finite number falls back to 20. Finite sizes are held between 8 and 64, so
  // 2 becomes 8, 400 becomes 64 and 31.5 passes unchanged.
  const std::vector<Case> cases = {
      {"nan", 20}, {"inf", 20}, {"-inf", 20}, {"not a number", 20}, {"2", 8}, {"400", 64}, {"31.5", 31.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ShellFixture f;
    // Written as raw text into the settings, since setDouble could not produce an entry that is no
    // number.
    f.harness.settings->setValue(kFontSize, QString::fromLatin1(c.stored));
    auto* window = f.windows->openMainWindow();
    EXPECT_EQ(window->viewModel().fontSize(), c.expected);
  }
}

TEST(WindowPreferences, AnUnstorableFontSizeSettlesInsteadOfBouncing) {
  ShellFixture f;
  auto* window = f.windows->openMainWindow();
  QSignalSpy changes(&window->viewModel(), &MainWindowViewModel::fontSizeChanged);
  // NaN is unequal even to itself, so a plain comparison between model and store would see a
  // difference each time.
  window->viewModel().setFontSize(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(window->viewModel().fontSize(), 20);
  window->viewModel().setFontSize(65);
  EXPECT_EQ(window->viewModel().fontSize(), 64);
  EXPECT_EQ(f.preferences.doubleValue(kFontSize, 0), 64);
  // The bound leaves room for a set and its correction in each of the two calls, but not for model
  // and store answering each other again and again.
  EXPECT_LE(changes.count(), 4);
}

TEST(WindowPreferences, StorageSyncCopiesOnceInEachDirection) {
  bool stored = true;
  bool model = false;
  int storeWrites = 0;
  int modelWrites = 0;
  // The first binding is the stored side, the second the model's. Only the setters count, so
  // assigning the variables directly, as below, adds nothing.
  StorageSync<bool> sync(Binding<bool>([&] { return stored; }, [&](const bool& v) { stored = v; ++storeWrites; }),
                         Binding<bool>([&] { return model; }, [&](const bool& v) { model = v; ++modelWrites; }));
  // Before the window is shown, changes are not copied.
  sync.viewModelChanged();
  EXPECT_EQ(storeWrites, 0);
  sync.appear();
  EXPECT_TRUE(model);
  EXPECT_EQ(storeWrites, 0);
  model = false;
  sync.viewModelChanged();
  EXPECT_FALSE(stored);
  sync.storageChanged();  // the store's own notification finds both equal
  // One model write came from appear and one store write from the change after it. The store's
  // notification adds none, which is what ends the round trip.
  EXPECT_EQ(storeWrites, 1);
  EXPECT_EQ(modelWrites, 1);
}

}  // namespace
}  // namespace quorvel::test
