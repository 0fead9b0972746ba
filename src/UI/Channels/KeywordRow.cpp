/*
 * Draws one keyword as a list row: its text, blurred while sensitive, its replacement and a colour
 * swatch. The constructor and setKeyword() both store the keyword and go through apply(), which
 * sets the widgets from it; only a change of sensitivity animates the blur. Tooltip changes on the
 * two labels come in through the event filter, and the row merges them into one tooltip and
 * announces it, since the row itself receives no mouse events.
 */
#include "UI/Channels/KeywordRow.h"

#include "DocumentSchema/PlatformConversions.h"
#include "UI/Channels/FormStyle.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>

namespace quorvel {

namespace {

QPixmap swatchPixmap(const QColor& fill, qreal scale) {
  const int side = KeywordRow::kSwatchSize;
  // At a scale of 2 the pixmap has twice the pixels per side, while the device pixel ratio lets
  // the drawing below keep using unscaled units.
  QPixmap pixmap(QSize(side, side) * scale);
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(0, 0, side, side);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawEllipse(circle);
  // A faint edge drawn inside the circle, so light colours stay visible.
  QColor edge(Qt::white);
  edge.setAlphaF(0.3);
  painter.setPen(QPen(edge, 1.0));
  painter.setBrush(Qt::NoBrush);
  // A pen of width 1 reaches 0.5 to each side of its path, so insetting by 0.5 puts its outer edge
  // exactly on the circle's and nothing is cut off.
  painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
  return pixmap;
}

}  // namespace

KeywordRow::KeywordRow(const Keyword& keyword, QWidget* parent) : QWidget(parent), keyword_(keyword) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  text_ = new ElidedLabel;
  text_->setObjectName(QStringLiteral("keywordText"));
  blur_ = new QGraphicsBlurEffect(text_);
  blur_->setBlurHints(QGraphicsBlurEffect::QualityHint);
  text_->setGraphicsEffect(blur_);
  layout->addWidget(text_);
  layout->addStretch(1);
  replacement_ = new ElidedLabel;
  replacement_->setObjectName(QStringLiteral("keywordReplacement"));
  replacement_->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(replacement_);
  swatch_ = new QLabel;
  swatch_->setObjectName(QStringLiteral("keywordSwatch"));
  swatch_->setFixedSize(kSwatchSize, kSwatchSize);
  layout->addWidget(swatch_);
  auto* chevron = FormStyle::plainLabel(QStringLiteral("\u203A"));
  chevron->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(chevron);
  // Clicks belong to the list row underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // A label says it was cut through its tooltip; the row gathers what its labels say.
  text_->installEventFilter(this);
  replacement_->installEventFilter(this);
  apply(false);
}

bool KeywordRow::eventFilter(QObject* watched, QEvent* event) {
  // Only watches: the event goes on to the label either way.
  if ((watched == text_ || watched == replacement_) && event->type() == QEvent::ToolTipChange) updateToolTip();
  return QWidget::eventFilter(watched, event);
}

void KeywordRow::updateToolTip() {
  QString tip;
  // A sensitive keyword gets no tooltip, as that would spell out the text the blur hides.
  // Otherwise one cut label is enough to show both parts, for example "cat → dog", or just "cat"
  // without a replacement.
  if (!keyword_.isSensitive && (text_->isElided() || replacement_->isElided())) {
    tip = keyword_.replacementText.isEmpty() ? keyword_.text
                                             : keyword_.text + QStringLiteral(" \u2192 ") + keyword_.replacementText;
  }
  // Stops here when nothing changed, so that listeners hear of real changes only.
  if (tip == toolTip()) return;
  setToolTip(tip);
  emit toolTipChanged(tip);
}

void KeywordRow::setKeyword(const Keyword& keyword) {
  // Has to be compared before the old keyword is overwritten on the next line.
  const bool sensitivityChanged = keyword.isSensitive != keyword_.isSensitive;
  keyword_ = keyword;
  apply(sensitivityChanged);
}

double KeywordRow::textBlurRadius() const { return blur_->blurRadius(); }

QColor KeywordRow::swatchColor(const Keyword& keyword) {
  return displayColor(keyword.highlightColor, false).toQColor();
}

void KeywordRow::apply(bool animate) {
  text_->setFullText(keyword_.text);
  replacement_->setFullText(keyword_.replacementText);
  replacement_->setVisible(!keyword_.replacementText.isEmpty());
  swatch_->setVisible(keyword_.shouldHighlight);
  // Called directly because sensitivity can change while both texts stay the same; the labels then
  // have no tooltip change to report.
  updateToolTip();
  if (keyword_.shouldHighlight) swatch_->setPixmap(swatchPixmap(swatchColor(keyword_), devicePixelRatioF()));

  const double radius = keyword_.isSensitive ? kSensitiveBlurRadius : 0.0;
  // A new row takes its blur at once, so a sensitive text is not readable while an animation runs
  // up.
  if (!animate) {
    blur_->setBlurRadius(radius);
    return;
  }
  auto* animation = new QPropertyAnimation(blur_, "blurRadius", this);
  animation->setDuration(250);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  // With no start value set, the animation begins at the current radius, so the same code serves
  // blurring and clearing.
  animation->setEndValue(radius);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace quorvel

#include "moc_KeywordRow.cpp"
