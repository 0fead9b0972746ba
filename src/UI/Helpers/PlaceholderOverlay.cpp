/*
 * Keeps a label against a widget's right edge by watching that widget's events. The label and the
 * overlay are both children of the target, so they are destroyed with it. Resizes, layout requests
 * and font changes lead to place(), as do a new text and being shown.
 */
#include "UI/Helpers/PlaceholderOverlay.h"

#include <QEvent>

namespace quorvel {

PlaceholderOverlay::PlaceholderOverlay(QWidget* target, const QString& text, bool shown)
    : QObject(target), target_(target), label_(new QLabel(target)) {
  label_->setTextFormat(Qt::PlainText);
  label_->setText(text);
  label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  label_->setFocusPolicy(Qt::NoFocus);
  label_->setObjectName(QStringLiteral("placeholder"));
  // Inside a field a label would take the field's text colour and look like a value.
  label_->setForegroundRole(QPalette::PlaceholderText);
  target->installEventFilter(this);
  setShown(shown);
}

void PlaceholderOverlay::setText(const QString& text) {
  label_->setText(text);
  place();
}

void PlaceholderOverlay::setShown(bool shown) {
  shown_ = shown;
  label_->setVisible(shown);
  if (shown) {
    place();
    // Child widgets the target gained after the label would otherwise be stacked above it.
    label_->raise();
  }
}

bool PlaceholderOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_) {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::LayoutRequest:
      case QEvent::FontChange:
        place();
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void PlaceholderOverlay::place() {
  if (!target_) return;
  const QRect area = target_->contentsRect();
  const QSize hint = label_->sizeHint();
  const int width = std::min(hint.width(), area.width());
  const int height = std::min(hint.height(), area.height());
  // QRect::right() is left + width - 1, hence the + 1: in an area 100 wide starting at 0, a label
  // 30 wide goes to x = 99 + 1 - 30 = 70.
  label_->setGeometry(area.right() + 1 - width, area.top() + (area.height() - height) / 2, width, height);
}

PlaceholderOverlay* placeholder(QWidget* target, const QString& text, bool shown) {
  return new PlaceholderOverlay(target, text, shown);
}

}  // namespace quorvel

#include "moc_PlaceholderOverlay.cpp"
