// Rules that hold in every window, page, sheet and editor, checked by visiting them all.
#include "ApplicationFixture.h"
#include "SurfaceTour.h"
#include "support/TestSupport.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

bool isValueControl(QWidget* w) {
  return qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
         (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w));
}

QString valueOf(QWidget* w) {
  if (auto* combo = qobject_cast<QComboBox*>(w)) return QString::number(combo->currentIndex()) + combo->currentText();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->text();
  if (auto* slider = qobject_cast<QAbstractSlider*>(w)) return QString::number(slider->value());
  return {};
}

// What the program keeps: the document it saves and its settings.
QStringList storedState(Application& a) {
  QStringList state = QString::fromStdString(a.data().makeDocument().DebugString()).split(QLatin1Char('\n'));
  for (const QString& key : a.settings->allKeys()) state.append(key + QLatin1Char('=') + a.settings->value(key).toString());
  return state;
}

// The lines of `after` that `before` does not have, for a message that says what changed.
QString changedLines(const QStringList& before, const QStringList& after) {
  QStringList changed;
  for (const QString& line : after)
    if (!before.contains(line)) changed.append(line.trimmed());
  return changed.join(QStringLiteral(" | "));
}

void wheelOver(QWidget* widget, int delta) {
  const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

// A notch of the wheel up and one down over every combo box, spin box and slider without
// focus, in every window: nothing it passes over changes, and nothing stored changes.
TEST(SurfaceSweep, TheWheelNeverEditsAValueItPassesOver) {
  Application a;
  SurfaceTour tour(a);
  tour.furnish();
  int controlCount = 0;
  const QStringList visited = tour.visitAll([&](const QString& surface, QWidget* window) {
    const QStringList before = storedState(a);
    // Guarded: a value that does change may rebuild the page under the loop.
    QList<QPointer<QWidget>> controls;
    for (QWidget* widget : window->findChildren<QWidget*>())
      if (isValueControl(widget)) controls.append(widget);
    for (const QPointer<QWidget>& control : controls) {
      if (!control || !control->isVisible() || !control->isEnabled()) continue;
      if (QWidget* focus = QApplication::focusWidget(); focus && (focus == control || control->isAncestorOf(focus)))
        focus->clearFocus();
      ++controlCount;
      const QString value = valueOf(control);
      for (int delta : {-120, 120}) {
        if (!control) break;
        wheelOver(control, delta);
        QCoreApplication::processEvents();
        if (control) {
          EXPECT_EQ(valueOf(control), value) << surface.toStdString() << ": " << control->metaObject()->className()
                                             << " '" << control->objectName().toStdString() << "' changed under the wheel";
        }
      }
    }
    spinEventLoop(20ms);
    const QStringList after = storedState(a);
    EXPECT_TRUE(after == before) << surface.toStdString() << ": the wheel changed what is stored: "
                                 << changedLines(before, after).toStdString();
  });
  EXPECT_GE(visited.size(), 20) << visited.join(QStringLiteral(", ")).toStdString();
  EXPECT_GT(controlCount, 20);
  std::cout << "visited " << visited.size() << " surfaces, " << controlCount << " value controls\n";
}

}  // namespace
}  // namespace quorvel::test
