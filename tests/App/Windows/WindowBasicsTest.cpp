// What every window shows before anything is done in it: its place on the screen, the
// application's icon, room for the transcript, a hint in an empty sidebar, and busy indicators.
#include "ApplicationFixture.h"
#include "SurfaceTour.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Sidebar/ChannelsOutlineView.h"
#include "UI/Transcript/TranscriptView.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// The main window is larger than the test screen by default: it too must fit.
TEST(WindowBasics, EveryNewWindowOpensInsideTheUsableScreen) {
  Application a;
  const QUuid mic = a.addChannel(QStringLiteral("Mic"));
  // The main window is already open, so it is taken as it is and the others are opened beside it.
  QList<QWidget*> windows{a.mainWindow()};
  for (const QString& scene : {Scenes::kSettings, Scenes::kActivityLog, Scenes::kAbout, Scenes::kMatrix})
    windows.append(a.windows().openWindow(scene));
  windows.append(a.windows().openWindow(Scenes::kTranscriptView, mic));
  for (QWidget* window : windows) {
    // An assertion, since the lines below use the pointer.
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Each window is measured against the screen it is on, less the space that panels and docks
    // reserve.
    const QRect available = window->screen()->availableGeometry();
    // The frame includes the title bar and borders, so a window whose content fits can still fail
    // here.
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << window->objectName().toStdString() << " at " << window->frameGeometry().x() << ","
        << window->frameGeometry().y() << " " << window->frameGeometry().width() << "x"
        << window->frameGeometry().height() << " on a screen of " << available.width() << "x" << available.height();
  }

  // One placed partly below the edge before it first shows is moved back up.
  QWidget* about = a.windows().singleWindow(Scenes::kAbout);
  about->close();
  // Closing may delete the window only when events are next handled, so the test waits until it is
  // no longer listed.
  ASSERT_TRUE(waitUntil([&] { return a.windows().singleWindow(Scenes::kAbout) == nullptr; }, 30s));
  // A plain widget, not opened through `windows()`, so the correction has to reach any top-level
  // window. It deletes itself on close.
  QWidget* placed = new QWidget;
  placed->setAttribute(Qt::WA_DeleteOnClose);
  placed->resize(300, 200);
  const QRect available = a.mainWindow()->screen()->availableGeometry();
  // The top edge lies 50 pixels above the last usable row and the widget is 200 high, so 149 rows
  // would hang below the screen.
  placed->move(available.left() + 10, available.bottom() - 50);
  placed->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(placed));
  EXPECT_TRUE(available.contains(placed->frameGeometry()));
  placed->close();
}

TEST(WindowBasics, AboutShowsTheApplicationsIcon) {
  Application a;
  a.commands().action(QStringLiteral("About"))->trigger();
  QWidget* about = a.windows().singleWindow(Scenes::kAbout);
  ASSERT_NE(about, nullptr);
  auto* icon = about->findChild<QLabel*>(QStringLiteral("appIcon"));
  ASSERT_NE(icon, nullptr);
  const QImage image = icon->pixmap().toImage();
  ASSERT_FALSE(image.isNull()) << "About shows an icon";
  // Counts the pixels that are fully opaque, as each true comparison adds 1. An icon of 64 by 64
  // would need more than 2048 of its 4096, which a transparent picture of the right size cannot
  // reach.
  int opaque = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) == 255;
  }
  EXPECT_GT(opaque, image.width() * image.height() / 2) << "the icon is drawn, not an empty picture";
  EXPECT_FALSE(about->windowIcon().isNull());
}

TEST(WindowBasics, ASmallMainWindowKeepsRoomToReadTheTranscript) {
  Application a;
  const QUuid mic = a.addChannel(QStringLiteral("Mic"));
  MainWindow* main = a.mainWindow();
  main->viewModel().setSelection(mic);
  main->resize(500, 350);
  auto* rows = main->findChild<QListView*>(QStringLiteral("transcriptList"));
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(waitUntil([&] { return rows->isVisible(); }, 30s));
  // Lets the layout that follows the resize finish before the list is measured.
  QCoreApplication::processEvents();
  EXPECT_GE(rows->width(), TranscriptView::kMinimumRowsWidth);
  EXPECT_GE(rows->height(), TranscriptView::kMinimumRowsHeight);
}

TEST(WindowBasics, AnEmptySidebarSaysHowToStart) {
  Application a;
  // The hint depends on there being no channels, so the starting state is checked first.
  ASSERT_TRUE(a.data().configuration().channels().isEmpty());
  auto* sidebar = a.mainWindow()->findChild<ChannelsOutlineView*>();
  ASSERT_NE(sidebar, nullptr);
  ASSERT_TRUE(waitUntil([&] { return sidebar->emptyHint()->isVisible(); }, 30s));
  EXPECT_TRUE(sidebar->emptyHint()->text().contains(QStringLiteral("New Channel")));
  EXPECT_TRUE(a.commands().action(QStringLiteral("New Channel…")) != nullptr) << "the hint names a real command";

  a.addChannel(QStringLiteral("Mic"));
  EXPECT_TRUE(waitUntil([&] { return !sidebar->emptyHint()->isVisible(); }, 30s));
  // Removing the channels has to bring the hint back: it follows the configuration and is not just
  // shown at the start.
  a.data().modifyConfiguration([](SessionConfiguration& configuration) { configuration.setChannels({}); });
  EXPECT_TRUE(waitUntil([&] { return sidebar->emptyHint()->isVisible(); }, 30s));
}

// A busy state is a spinner everywhere: no window shows an indeterminate progress bar (drawn
// as a bare block by the widget style).
TEST(WindowBasics, NoWindowUsesABarForABusyState) {
  Application a;
  SurfaceTour tour(a);
  tour.furnish();
  const QStringList visited = tour.visitAll([](const QString& surface, QWidget* window) {
    // The search goes through all descendants, hidden ones too, so a bar that is not showing yet
    // is also found.
    for (auto* bar : window->findChildren<QProgressBar*>()) {
      // QProgressBar shows a busy state when its minimum and maximum are both 0.
      EXPECT_FALSE(bar->minimum() == 0 && bar->maximum() == 0) << surface.toStdString();
    }
  });
  // Without this the test would pass if the tour opened nothing.
  EXPECT_FALSE(visited.isEmpty());
}

}  // namespace
}  // namespace quorvel::test
