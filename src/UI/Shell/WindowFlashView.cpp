#include "UI/Shell/WindowFlashView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {
namespace {

int milliseconds(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<int>(std::min(seconds * 1000.0, double(std::numeric_limits<int>::max() / 2)));
}

QColor washColour(const RgbaColor& color) {
  // The request's alpha is not used: the wash's own opacity decides.
  return QColor::fromRgbF(static_cast<float>(std::clamp(color.red, 0.0, 1.0)),
                          static_cast<float>(std::clamp(color.green, 0.0, 1.0)),
                          static_cast<float>(std::clamp(color.blue, 0.0, 1.0)), 1.0f);
}

}  // namespace

WindowFlashView::WindowFlashView(QWidget* window, ReaderWindow readerWindow) : QWidget(window), window_(window) {
  setObjectName(QStringLiteral("windowFlash"));
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  readerWindow_ = std::move(readerWindow);
  hide();
}

WindowFlashView::WindowFlashView(QWidget* window) : QWidget(window), window_(window) {
  setObjectName(QStringLiteral("windowFlash"));
  // Never part of the keyboard chain: typing goes on in the window under the wash.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  window->installEventFilter(this);
  setGeometry(window->rect());
  connect(&animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setOpacity(value.toDouble()); });
  updatePresence();
}

bool WindowFlashView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
    setGeometry(window_->rect());
    if (isVisible()) raise();
  }
  return QWidget::eventFilter(watched, event);
}

void WindowFlashView::enqueue(const FlashWindowAction& flash) {
  for (const auto& queued : std::as_const(queue_)) {
    if (queued.id == flash.id) return;
  }
  queue_.append(flash);
  emit queueChanged();
  if (readerWindow_) {
    if (queue_.size() == 1) presentFlash(queue_.first());
    return;
  }
  updatePresence();
  if (queue_.size() == 1) startFlash(queue_.first());
}

void WindowFlashView::presentFlash(const FlashWindowAction& flash) {
  WindowFlash request;
  request.color = washColour(flash.color);
  request.repeats = flash.repeats;
  request.text = flash.text;
  request.duration = flash.duration;
  request.fontSize = flash.fontSize;
  request.mode = flash.mode == FlashWindowAction::Mode::untilAcknowledged ? WindowFlashMode::untilAcknowledged
                                                                          : WindowFlashMode::timed;
  QPointer<WindowFlashView> self(this);
  readerWindow_->flash(request, [self] {
    if (self) self->windowFlashDidComplete();
  });
}

void WindowFlashView::windowFlashDidComplete() {
  if (queue_.isEmpty()) return;
  queue_.removeFirst();
  emit queueChanged();
  if (!queue_.isEmpty()) presentFlash(queue_.first());
}

void WindowFlashView::startFlash(const FlashWindowAction& flash) {
  runID_ = QUuid::createUuid();
  animation_.stop();
  setOpacity(0);
  updatePresence();
  update();
  shown_ = flash;
  pulse(runID_, 0);
}

void WindowFlashView::pulse(const QUuid& run, qint64 index) {
  if (run != runID_ || queue_.isEmpty()) return;
  const FlashWindowAction& flash = queue_.first();
  const double d = std::isfinite(flash.duration) ? std::max(0.0, flash.duration) : 0.0;
  const qint64 count = flash.mode == FlashWindowAction::Mode::untilAcknowledged ? std::numeric_limits<qint64>::max()
                                                                                 : std::max(1, flash.repeats);
  animateTo(kIntensity, 0.25 * d, QEasingCurve::InOutQuad);
  QTimer::singleShot(milliseconds(0.5 * d), this, [this, run, index, d, count] {
    if (run != runID_) return;
    animateTo(0, 0.25 * d, QEasingCurve::InOutQuad);
    QTimer::singleShot(milliseconds(d), this, [this, run, index, count] {
      if (run != runID_) return;
      if (index + 1 < count) pulse(run, index + 1);
      else finishCurrentFlash();
    });
  });
}

void WindowFlashView::finishCurrentFlash() {
  if (!queue_.isEmpty()) queue_.removeFirst();
  runID_ = QUuid::createUuid();
  animation_.stop();
  setOpacity(0);
  emit queueChanged();
  updatePresence();
  if (!queue_.isEmpty()) startFlash(queue_.first());
}

void WindowFlashView::acknowledge() {
  if (queue_.isEmpty() || readerWindow_) return;
  // Any pulse still scheduled belongs to the acknowledged run.
  runID_ = QUuid::createUuid();
  animateTo(0, 0.15, QEasingCurve::OutQuad);
  queue_.removeFirst();
  emit queueChanged();
  if (queue_.isEmpty()) {
    // Nothing left to click: clicks go to the window again at once; the fade finishes on its own.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    connect(&animation_, &QVariantAnimation::finished, this, &WindowFlashView::updatePresence,
            Qt::SingleShotConnection);
    return;
  }
  const QUuid run = runID_;
  QTimer::singleShot(200, this, [this, run] {
    if (run == runID_ && !queue_.isEmpty()) startFlash(queue_.first());
  });
}

void WindowFlashView::animateTo(double opacity, double seconds, QEasingCurve::Type curve) {
  animation_.stop();
  const int duration = milliseconds(seconds);
  if (duration <= 0) {
    setOpacity(opacity);
    return;
  }
  animation_.setStartValue(opacity_);
  animation_.setEndValue(opacity);
  animation_.setDuration(duration);
  animation_.setEasingCurve(curve);
  animation_.start();
}

void WindowFlashView::setOpacity(double opacity) {
  if (opacity_ == opacity) return;
  opacity_ = opacity;
  update();
  emit currentOpacityChanged(opacity_);
}

void WindowFlashView::updatePresence() {
  if (readerWindow_) return;
  const bool active = !queue_.isEmpty();
  // While nothing is queued the wash is gone and takes no clicks.
  setAttribute(Qt::WA_TransparentForMouseEvents, !active);
  if (active) {
    setGeometry(window_ ? window_->rect() : rect());
    show();
    raise();
  } else if (opacity_ <= 0 || animation_.state() != QAbstractAnimation::Running) {
    hide();
  }
}

void WindowFlashView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  acknowledge();
}

void WindowFlashView::paintEvent(QPaintEvent*) {
  if (opacity_ <= 0) return;
  // After the last acknowledgement the wash fades out with what it showed.
  const FlashWindowAction& flash = queue_.isEmpty() ? shown_ : queue_.first();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(std::clamp(opacity_, 0.0, 1.0));
  painter.fillRect(rect(), washColour(flash.color));
  if (flash.text.isEmpty()) return;

  QFont font = this->font();
  font.setPointSizeF(flash.fontSize > 0 && std::isfinite(flash.fontSize) ? flash.fontSize : kDefaultFontSize);
  font.setWeight(QFont::Medium);
  painter.setFont(font);
  const int padding = 16;
  const QRect available = rect().adjusted(40, 40, -40, -40);
  // The text is drawn as it is: no markup, wrapped at word boundaries, centred.
  QRect textRect = painter.boundingRect(available.adjusted(padding, padding, -padding, -padding),
                                        Qt::AlignCenter | Qt::TextWordWrap, flash.text);
  QRect box = textRect.adjusted(-padding, -padding, padding, padding).intersected(available);
  QPainterPath path;
  path.addRoundedRect(box, 20, 20);
  painter.fillPath(path, QColor(0, 0, 0, 110));
  painter.setPen(QColor(255, 255, 255, 64));
  painter.drawPath(path);
  painter.setPen(Qt::white);
  painter.drawText(box.adjusted(padding, padding, -padding, -padding), Qt::AlignCenter | Qt::TextWordWrap, flash.text);
}

}  // namespace quorvel

#include "moc_WindowFlashView.cpp"
