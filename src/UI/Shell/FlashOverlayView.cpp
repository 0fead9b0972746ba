#include "UI/Shell/FlashOverlayView.h"

#include "UI/Shell/FlashTiming.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

QColor opaque(QColor color) {
  color.setAlphaF(1.0f);
  return color;
}

// The base colour blended with 85 % black: the message box stays dark whatever the wash.
QColor darkened(const QColor& base) {
  const QColor rgb = base.toRgb();
  return QColor::fromRgbF(rgb.redF() * 0.15f, rgb.greenF() * 0.15f, rgb.blueF() * 0.15f, 1.0f);
}

}  // namespace

FlashOverlayView::FlashOverlayView(QWidget* window, const QColor& color, const QString& text, double fontSize,
                                   WindowFlashMode mode)
    : QWidget(window), window_(window), base_(opaque(color)), text_(text), fontSize_(fontSize), mode_(mode) {
  setObjectName(QStringLiteral("windowFlashOverlay"));
  // Typing goes on in the window under the wash.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setGeometry(window->rect());
  window->installEventFilter(this);
  show();
  raise();
}

bool FlashOverlayView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    if (event->type() == QEvent::Resize) setGeometry(window_->rect());
    // Widgets added to the window later must not end up above the wash.
    if (event->type() == QEvent::ChildAdded) raise();
  }
  return QWidget::eventFilter(watched, event);
}

void FlashOverlayView::setAlpha(double alpha) {
  if (alpha_ == alpha) return;
  const bool visible = FlashTiming::looksDifferent(alpha_, alpha);
  alpha_ = alpha;
  if (visible) update();
  emit alphaChanged(alpha_);
}

void FlashOverlayView::animateAlpha(double target, int milliseconds, std::function<void()> done) {
  if (animation_) {
    // The replaced fade neither moves the alpha nor runs its follow-up any more.
    animation_->disconnect(this);
    animation_->stop();
  }
  if (milliseconds <= 0) {
    setAlpha(target);
    if (done) done();
    return;
  }
  // A fresh animation per fade: reusing one would first jump to the new end value.
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(alpha_);
  animation->setEndValue(target);
  animation->setDuration(milliseconds);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setAlpha(value.toDouble()); });
  if (done) connect(animation, &QVariantAnimation::finished, this, std::move(done));
  animation_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QFont FlashOverlayView::messageFont() const {
  QFont font = QApplication::font();
  // A size that cannot be drawn keeps the system size.
  if (std::isfinite(fontSize_) && fontSize_ > 0) font.setPointSizeF(std::min(fontSize_, 1000.0));
  font.setWeight(QFont::Normal);
  return font;
}

QRect FlashOverlayView::labelArea() const {
  if (text_.isEmpty()) return {};
  const QFontMetrics metrics(messageFont());
  const QStringList lines = text_.split(QLatin1Char('\n'));
  int natural = 0;
  for (const QString& line : lines) natural = std::max(natural, metrics.horizontalAdvance(line));
  const QRect room = rect().adjusted(kBoxMargin + kLabelPadding, kBoxMargin + kLabelPadding,
                                     -(kBoxMargin + kLabelPadding), -(kBoxMargin + kLabelPadding));
  const int lineHeight = std::max(1, metrics.lineSpacing());
  const int fitting = std::max<qsizetype>(1, std::min<qsizetype>(lines.size(), room.height() / lineHeight));
  const QSize size(std::clamp(natural, 0, std::max(0, room.width())),
                   std::min<int>(int(fitting) * lineHeight, std::max(metrics.height(), room.height())));
  QRect area(QPoint(0, 0), size);
  area.moveCenter(rect().center());
  return area;
}

QRect FlashOverlayView::messageBoxRect() const {
  const QRect label = labelArea();
  if (label.isNull()) return {};
  const QRect available = rect().adjusted(kBoxMargin, kBoxMargin, -kBoxMargin, -kBoxMargin);
  return label.adjusted(-kLabelPadding, -kLabelPadding, kLabelPadding, kLabelPadding).intersected(available);
}

QStringList FlashOverlayView::displayedLines() const {
  const QRect area = labelArea();
  if (area.isNull()) return {};
  const QFontMetrics metrics(messageFont());
  const QStringList lines = text_.split(QLatin1Char('\n'));
  const qsizetype shown = std::max<qsizetype>(1, std::min<qsizetype>(lines.size(), area.height() / std::max(1, metrics.lineSpacing())));
  QStringList result;
  for (qsizetype i = 0; i < shown; ++i) {
    QString line = lines.at(i);
    // Lines that do not fit below are cut here, at the tail of what is shown.
    if (i == shown - 1 && shown < lines.size()) line += QChar(0x2026);
    result << metrics.elidedText(line, Qt::ElideRight, area.width());
  }
  return result;
}

void FlashOverlayView::paintEvent(QPaintEvent*) {
  if (alpha_ <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(std::clamp(alpha_, 0.0, 1.0));
  QColor wash = base_;
  wash.setAlphaF(float(kColourOpacity));
  painter.fillRect(rect(), wash);
  if (text_.isEmpty()) return;

  const QRectF box = QRectF(messageBoxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, kBoxCornerRadius, kBoxCornerRadius);
  painter.fillPath(path, darkened(base_));
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.25f), 1.0));
  painter.drawPath(path);

  // Drawn as plain text: no markup is interpreted.
  painter.setFont(messageFont());
  painter.setPen(Qt::white);
  const QFontMetrics metrics(painter.font());
  const QRect area = labelArea();
  const QStringList lines = displayedLines();
  int y = area.top() + (area.height() - int(lines.size()) * metrics.lineSpacing() + metrics.leading()) / 2;
  for (const QString& line : lines) {
    painter.drawText(QRect(area.left(), y, area.width(), metrics.height()), Qt::AlignHCenter | Qt::TextSingleLine,
                     line);
    y += metrics.lineSpacing();
  }
}

void FlashOverlayView::mousePressEvent(QMouseEvent* event) {
  // The wash takes every click on it; only a flash waiting for acknowledgement acts on one.
  event->accept();
  if (mode_ == WindowFlashMode::untilAcknowledged && dismissAction_) dismissAction_();
}

}  // namespace quorvel

#include "moc_FlashOverlayView.cpp"
