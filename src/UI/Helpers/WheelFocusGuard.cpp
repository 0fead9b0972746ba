#include "UI/Helpers/WheelFocusGuard.h"

#include "UI/Helpers/ApplicationEventFilter.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace quorvel {
namespace {

// A scroll bar is a slider too, but the wheel is what it is for.
bool isValueControl(const QWidget* w) {
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w));
}

// The control a wheel event over `widget` would change, if any (the line edit inside a spin box
// or an editable combo box counts as its control).
QWidget* valueControl(QWidget* widget) {
  auto isControl = isValueControl;
  if (isControl(widget)) return widget;
  QWidget* parent = widget->parentWidget();
  return parent && isControl(parent) ? parent : nullptr;
}

}  // namespace

WheelFocusGuard::WheelFocusGuard(QObject* parent) : QObject(parent) {}

void WheelFocusGuard::install() {
  installApplicationEventFilter<WheelFocusGuard>([](QObject* application) { return new WheelFocusGuard(application); });
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Polish) {
    // The wheel must not give these controls focus either.
    if (auto* widget = qobject_cast<QWidget*>(watched);
        widget && isValueControl(widget) && widget->focusPolicy() == Qt::WheelFocus)
      widget->setFocusPolicy(Qt::StrongFocus);
    return false;
  }
  if (event->type() != QEvent::Wheel) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  QWidget* control = widget ? valueControl(widget) : nullptr;
  if (!control || control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()))
    return false;
  auto* wheel = static_cast<QWheelEvent*>(event);
  QAbstractScrollArea* area = nullptr;
  for (QWidget* w = control->parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QAbstractScrollArea*>(w);
  if (area) {
    QWidget* viewport = area->viewport();
    const QPointF position = viewport->mapFromGlobal(wheel->globalPosition());
    QWheelEvent forwarded(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                          wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
    QCoreApplication::sendEvent(viewport, &forwarded);
  }
  wheel->accept();
  return true;
}

}  // namespace quorvel

#include "moc_WheelFocusGuard.cpp"
