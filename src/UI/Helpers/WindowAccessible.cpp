#include "UI/Helpers/WindowAccessible.h"

#include <QWidget>

namespace quorvel {

namespace {

// Asked for each class of an object's ancestry, most derived first: reaching "QWidget" means no
// class in between (QMainWindow, QDialog, a control...) has an interface of its own.
QAccessibleInterface* plainWidgetInterface(const QString& className, QObject* object) {
  if (className != QLatin1String("QWidget") || !object->isWidgetType()) return nullptr;
  return new WindowAccessible(static_cast<QWidget*>(object));
}

}  // namespace

WindowAccessible::WindowAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

QAccessible::Role WindowAccessible::role() const {
  // Asked each time: a widget made without a parent may be put inside a window later.
  const QWidget* w = widget();
  if (!w->isWindow()) return QAccessibleWidget::role();
  switch (w->windowType()) {
    case Qt::Window:
    case Qt::Tool: return QAccessible::Window;
    case Qt::Dialog:
    case Qt::Sheet: return QAccessible::Dialog;
    default: return QAccessibleWidget::role();
  }
}

void WindowAccessible::install() { QAccessible::installFactory(&plainWidgetInterface); }

}  // namespace quorvel
