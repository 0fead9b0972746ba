/*
 * Recolours a button's text through its own palette, according to whether the pointer is over it.
 * Enter and leave events go through setHovering, which only picks between two colours already
 * worked out. Palette and parent changes go through updateTints, which first asks both tint
 * functions again. Both paths end in applyTint, the one place that writes the palette.
 */
#include "UI/Helpers/HoverTint.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QToolButton>

namespace quorvel {

HoverTint::HoverTint(QAbstractButton* button, Tint hoverTint, Tint defaultTint)
    : QObject(button), button_(button), hoverTintOf_(std::move(hoverTint)), defaultTintOf_(std::move(defaultTint)) {
  if (auto* push = qobject_cast<QPushButton*>(button)) push->setFlat(true);
  if (auto* tool = qobject_cast<QToolButton*>(button)) tool->setAutoRaise(true);
  button->setAttribute(Qt::WA_Hover);
  button->installEventFilter(this);
  // The pointer may already rest on the button, in which case no enter event needs to come first.
  hovering_ = button->underMouse();
  updateTints();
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
      case QEvent::ApplicationPaletteChange:
      case QEvent::PaletteChange:
      case QEvent::ParentChange:
        // Once every widget has its new palette: the parent's may not have been updated yet.
        QMetaObject::invokeMethod(this, [this] { updateTints(); }, Qt::QueuedConnection);
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void HoverTint::setHovering(bool hovering) {
  // One crossing can send both Enter and HoverEnter; the second stops here.
  if (hovering == hovering_) return;
  hovering_ = hovering;
  applyTint();
}

void HoverTint::updateTints() {
  // The button's own palette holds the tint: the colours around it are its parent's.
  const QPalette around = button_->parentWidget() ? button_->parentWidget()->palette() : QApplication::palette(button_);
  hoverTint_ = hoverTintOf_(around);
  defaultTint_ = defaultTintOf_(around);
  applyTint();
}

void HoverTint::applyTint() {
  QPalette palette = button_->palette();
  const QColor tint = currentTint();
  // The disabled group is left out, so a disabled button keeps its usual colours.
  for (auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
    palette.setColor(QPalette::Active, role, tint);
    palette.setColor(QPalette::Inactive, role, tint);
  }
  // Setting a palette sends PaletteChange, which queues updateTints again; without this comparison
  // the two would keep triggering each other.
  if (palette != button_->palette()) button_->setPalette(palette);
}

HoverTint* hoverTint(QAbstractButton* button, HoverTint::Tint hoverTint, HoverTint::Tint defaultTint) {
  return new HoverTint(button, std::move(hoverTint), std::move(defaultTint));
}

}  // namespace quorvel

#include "moc_HoverTint.cpp"
