/*
 * Tests three helpers that change how a widget reacts or shows: an action on double click, a text
 * colour that follows the pointer, and a section shown by a feature flag. Input is sent as
 * synthetic events, and results are read from a log of received events, from the button's drawn
 * pixels or from visibility. The feature flag client is shared by the whole process, so its test
 * sets it at the start and clears it before the end.
 */
#include "UI/Helpers/DoubleClickHandler.h"
#include "UI/Helpers/FeatureFlagVisibility.h"
#include "UI/Helpers/HoverTint.h"

#include "Diagnostics/DiagnosticsClients.h"
#include "Platform/Diagnostics/SettingsFeatureFlags.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A row that records what it receives, in order.
class Row : public QWidget {
 public:
  QStringList events;

 protected:
  void mousePressEvent(QMouseEvent* e) override { events << QStringLiteral("press"); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { events << QStringLiteral("double"); }
  void contextMenuEvent(QContextMenuEvent* e) override { events << QStringLiteral("menu"); }
};

class DoubleClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    row_.resize(200, 30);
    // Showing the row creates its native window; before that windowHandle() in clicks() would be
    // null.
    row_.show();
    // The action writes to the same list as the row's handlers, so one comparison checks the order
    // of both.
    onDoubleClick(&row_, [this] { row_.events << QStringLiteral("action"); });
  }
  // Clicks in a quick run through the window, as the window system delivers them.
  void clicks(int count) {
    QWindow* window = row_.windowHandle();
    const QPoint at(20, 15);
    // A count of 3 gives one double click here and one single click from the loop below.
    if (count >= 2) {
      QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    } else {
      QTest::mouseClick(window, Qt::LeftButton, {}, at);
    }
    // Test mouse events keep successive clicks apart, so a third one comes as a plain press,
    // as it does after a double click.
    for (int i = 2; i < count; ++i) QTest::mouseClick(window, Qt::LeftButton, {}, at);
  }
  Row row_;
};

TEST_F(DoubleClickTest, RunsOnceAfterTheRowHandledTheSecondClick) {
  struct Case { int clicks; QStringList expected; };
  const Case cases[] = {
      {1, {"press"}},
      {2, {"press", "double", "action"}},
      {3, {"press", "double", "action", "press"}},
  };
  for (const auto& c : cases) {
    row_.events.clear();
    clicks(c.clicks);
    EXPECT_EQ(row_.events, c.expected) << c.clicks << " clicks";
  }
}

TEST_F(DoubleClickTest, ControlClickIsARightClick) {
  row_.events.clear();
  // The list must hold the menu alone: the row may not see a press as well, or the click would
  // also act as a left click.
  QTest::mouseClick(&row_, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 15));
  EXPECT_EQ(row_.events, QStringList{QStringLiteral("menu")});
}

TEST(HoverTint, TintFollowsThePointer) {
  QPushButton button(QStringLiteral("Edit"));
  button.resize(80, 30);
  // The first function gives the colour under the pointer, the second the colour at rest.
  hoverTint(&button, [](const QPalette&) { return QColor(Qt::red); }, [](const QPalette&) { return QColor(Qt::gray); });
  button.show();
  EXPECT_TRUE(button.isFlat());

  // Whether a person sees text in `color` on the button.
  const auto showsColor = [&](const QColor& color) {
    // Each call paints the button anew. The match is exact, so blended edge pixels of the letters
    // do not count.
    const QImage image = button.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == color) return true;
    return false;
  };
  EXPECT_TRUE(showsColor(Qt::gray));
  EXPECT_FALSE(showsColor(Qt::red));

  // Sent by hand, so the result does not depend on where the real pointer is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(showsColor(Qt::red));
  EXPECT_FALSE(showsColor(Qt::gray));

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&button, &leave);
  EXPECT_TRUE(showsColor(Qt::gray));
  EXPECT_FALSE(showsColor(Qt::red));
}

TEST(FeatureFlag, ShownOnlyWhileTheRemoteFlagIsOn) {
  QWidget page;
  auto* section = new QWidget(&page);
  // A child is visible only if its parent is, so the page is shown first and the section's own
  // state decides.
  page.show();

  DiagnosticsClients::setFeatureFlags(nullptr);  // no client running
  EXPECT_FALSE(featureFlag(section, Features::Flag::speechSynthesis));
  EXPECT_FALSE(section->isVisible());

  QTemporaryDir dir;
  auto settings = std::make_unique<QSettings>(dir.filePath("flags.ini"), QSettings::IniFormat);
  settings->setValue(SettingsFeatureFlags::settingsKey(QStringLiteral("speech-synthesis")), true);
  DiagnosticsClients::setFeatureFlags(std::make_shared<SettingsFeatureFlags>(std::move(settings)));
  // The call both returns the flag and sets the section's visibility at once.
  EXPECT_TRUE(featureFlag(section, Features::Flag::speechSynthesis));
  EXPECT_TRUE(section->isVisible());
  DiagnosticsClients::setFeatureFlags(nullptr);
  // Not followed: it stays until evaluated again.
  EXPECT_TRUE(section->isVisible());
  EXPECT_FALSE(featureFlag(section, Features::Flag::speechSynthesis));
  EXPECT_FALSE(section->isVisible());
}

}  // namespace
}  // namespace quorvel
