/*
 * Keeps the full string apart from the text QLabel shows and derives the shown one in elide(),
 * which runs again after a new text, a resize, a font or style change, or a switch of
 * selectability. The same pass settles the tooltip, the accessible name and whether the text can
 * be selected. Width hints are measured from the full string, so a cut label still asks for the
 * room to show it whole.
 */
#include "UI/Helpers/ElidedLabel.h"

#include "UI/Helpers/ShownName.h"

#include <QEvent>

namespace quorvel {

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), mode_(mode) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
  // An empty text passes even when unchanged, so the constructor's first call always reaches
  // elide().
  if (text == full_ && !text.isEmpty()) return;
  full_ = text;
  // Two long texts may be cut to the same shown text, and then setText is not called; the layout
  // has to learn of the new width here.
  updateGeometry();
  elide();
}

void ElidedLabel::setSelectable(bool selectable) {
  selectable_ = selectable;
  elide();
}

QSize ElidedLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  const int frame = 2 * (frameWidth() + margin());
  return {fontMetrics().horizontalAdvance(full_) + margins.left() + margins.right() + frame,
          QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  // Room for the ellipsis alone: the layout may give the label less than its text.
  const QMargins margins = contentsMargins();
  const int frame = 2 * (frameWidth() + margin());
  // A text narrower than the ellipsis needs no more than its own width.
  return {std::min(sizeHint().width(),
                   fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + margins.left() + margins.right() + frame),
          QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
}

void ElidedLabel::elide() {
  const int room = contentsRect().width() - 2 * margin();
  const QString shown = mode_ == Qt::ElideRight ? ShownName::elided(full_, fontMetrics(), room)
                        : fontMetrics().horizontalAdvance(full_) <= room
                            ? full_
                            : fontMetrics().elidedText(full_, mode_, std::max(room, 0));
  // Setting even the same text asks the layout for room again.
  if (shown != text()) setText(shown);
  const QString tip = shown == full_ ? QString() : full_;
  if (tip != toolTip()) setToolTip(tip);
  // A screen reader reads the whole text, not what fits; a name its owner gave it stays.
  if (accessibleName() == spokenName_ && spokenName_ != full_) {
    // Remembering the name lets the next pass tell it from one set outside, which no longer
    // matches and is left alone.
    spokenName_ = full_;
    setAccessibleName(full_);
  }
  const Qt::TextInteractionFlags interaction =
      selectable_ && shown == full_ ? Qt::TextSelectableByMouse : Qt::NoTextInteraction;
  if (interaction != textInteractionFlags()) setTextInteractionFlags(interaction);
}

}  // namespace quorvel

#include "moc_ElidedLabel.cpp"
