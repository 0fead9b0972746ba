#include "UI/Helpers/WheelFocusGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// One notch of the wheel over the middle of `widget`, downwards.
void wheelOver(QWidget* widget) {
  const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

struct ScrolledPage {
  QScrollArea area;
  QComboBox* combo = new QComboBox;
  QSpinBox* spin = new QSpinBox;
  QSlider* slider = new QSlider(Qt::Horizontal);

  ScrolledPage() {
    WheelFocusGuard::install();  // as the application does at launch
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    combo->addItems({QStringLiteral("Timed"), QStringLiteral("Until Acknowledged")});
    spin->setRange(0, 10);
    layout->addWidget(new QLineEdit);  // takes the focus when the window comes up, as a name field does
    layout->addWidget(combo);
    layout->addWidget(spin);
    slider->setRange(0, 10);
    layout->addWidget(slider);
    layout->addSpacing(2000);  // taller than the area: the page scrolls
    area.setWidget(page);
    area.resize(300, 200);
    area.show();
    QApplication::setActiveWindow(&area);
    QCoreApplication::processEvents();
    EXPECT_FALSE(combo->hasFocus());
  }
};

TEST(WheelFocusGuard, AnUnfocusedControlLeavesItsValueAndThePageScrolls) {
  ScrolledPage page;
  wheelOver(page.combo);
  EXPECT_EQ(page.combo->currentIndex(), 0);
  wheelOver(page.spin->findChild<QLineEdit*>());
  wheelOver(page.spin);
  EXPECT_EQ(page.spin->value(), 0);
  wheelOver(page.slider);
  EXPECT_EQ(page.slider->value(), 0);
  EXPECT_GT(page.area.verticalScrollBar()->value(), 0);
  EXPECT_EQ(page.combo->focusPolicy(), Qt::StrongFocus);  // the wheel does not give focus either
}

TEST(WheelFocusGuard, AFocusedControlTakesTheWheel) {
  ScrolledPage page;
  page.combo->setFocus();
  ASSERT_TRUE(page.combo->hasFocus());
  wheelOver(page.combo);
  EXPECT_EQ(page.combo->currentIndex(), 1);
  page.spin->setFocus();
  wheelOver(page.spin);
  EXPECT_EQ(page.spin->value(), 0);  // down from the lowest value
  page.spin->setValue(5);
  wheelOver(page.spin);
  EXPECT_EQ(page.spin->value(), 4);
}

TEST(WheelFocusGuard, TheScrollBarItselfStillScrolls) {
  ScrolledPage page;
  QScrollBar* bar = page.area.verticalScrollBar();
  wheelOver(bar);
  EXPECT_GT(bar->value(), 0);
}

}  // namespace
}  // namespace quorvel
