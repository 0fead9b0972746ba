#include "UI/Helpers/HoverTint.h"

#include <QEvent>
#include <QPushButton>
#include <QToolButton>

namespace quorvel {

HoverTint::HoverTint(QAbstractButton* button, const QColor& hoverTint, const QColor& defaultTint)
    : QObject(button), button_(button), hoverTint_(hoverTint), defaultTint_(defaultTint) {
  if (auto* push = qobject_cast<QPushButton*>(button)) push->setFlat(true);
  if (auto* tool = qobject_cast<QToolButton*>(button)) tool->setAutoRaise(true);
  button->setAttribute(Qt::WA_Hover);
  button->installEventFilter(this);
  hovering_ = button->underMouse();
  applyTint();
}

bool HoverTint::eventFilter(QObject* watched, QEvent* event) {
  if (watched == button_) {
    switch (event->type()) {
      case QEvent::Enter:
      case QEvent::HoverEnter:
        setHovering(true);
        break;
      case QEvent::Leave:
      case QEvent::HoverLeave:
        setHovering(false);
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void HoverTint::setHovering(bool hovering) {
  if (hovering == hovering_) return;
  hovering_ = hovering;
  applyTint();
}

void HoverTint::applyTint() {
  QPalette palette = button_->palette();
  const QColor tint = currentTint();
  for (auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
    palette.setColor(QPalette::Active, role, tint);
    palette.setColor(QPalette::Inactive, role, tint);
  }
  button_->setPalette(palette);
}

HoverTint* hoverTint(QAbstractButton* button, const QColor& hoverTint, const QColor& defaultTint) {
  return new HoverTint(button, hoverTint, defaultTint);
}

}  // namespace quorvel

#include "moc_HoverTint.cpp"
