#include "UI/Shell/WindowFlashView.h"

#include "Logging/Logging.h"
#include "UI/Shell/FlashFrameView.h"
#include "UI/Shell/FlashTiming.h"
#include "UI/Shell/WindowCompositing.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStringList>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {
namespace {

QColor washColour(const RgbaColor& color) {
  // The request's alpha is not used: the wash's own opacity decides.
  return QColor::fromRgbF(static_cast<float>(std::clamp(color.red, 0.0, 1.0)),
                          static_cast<float>(std::clamp(color.green, 0.0, 1.0)),
                          static_cast<float>(std::clamp(color.blue, 0.0, 1.0)), 1.0f);
}

// Whether the window system shows a window's opacity; the others would warn at every step.
bool windowSystemFades() {
  static const QStringList platforms{QStringLiteral("xcb"), QStringLiteral("windows"), QStringLiteral("cocoa")};
  return platforms.contains(QGuiApplication::platformName());
}

}  // namespace

WindowFlashView::WindowFlashView(QWidget* window, ReaderWindow readerWindow)
    : QWidget(window), window_(window), blinks_([] {}) {
  setObjectName(QStringLiteral("windowFlash"));
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  readerWindow_ = std::move(readerWindow);
  hide();
}

WindowFlashView::WindowFlashView(QWidget* window)
    : QWidget(window, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowDoesNotAcceptFocus),
      window_(window),
      compositing_(&WindowCompositing::isActive),
      blinks_([this] { blink(); }) {
  setObjectName(QStringLiteral("windowFlash"));
  // Never part of the keyboard chain, nor the active window: typing goes on in the window under the wash.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_X11DoNotAcceptFocus);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  windowOpacity_ = 0;
  if (windowSystemFades()) setWindowOpacity(0);
  window->installEventFilter(this);
  followWindow();
  pulses_.setEasingCurve(QEasingCurve::Linear);
  connect(&pulses_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setOpacity(pulseOpacity(value.toDouble(), shownDuration_)); });
  connect(&pulses_, &QVariantAnimation::finished, this, &WindowFlashView::finishCurrentFlash);
  fade_.setEasingCurve(QEasingCurve::OutQuad);
  fade_.setDuration(kAcknowledgeFadeMilliseconds);
  fade_.setEndValue(0.0);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setOpacity(value.toDouble()); });
  connect(&fade_, &QVariantAnimation::finished, this, &WindowFlashView::updatePresence);
  preparation_.setSingleShot(true);
  preparation_.setInterval(kPreparationDelayMilliseconds);
  connect(&preparation_, &QTimer::timeout, this, &WindowFlashView::prepare);
  frame_ = new FlashFrameView(window);
  connect(frame_, &FlashFrameView::clicked, this, &WindowFlashView::acknowledge);
  blinks_.setSingleShot(true);
  updatePresence();
  if (window->isVisible()) schedulePreparation();
}

bool WindowFlashView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && !readerWindow_) {
    switch (event->type()) {
      case QEvent::Move:
        followWindow();
        break;
      case QEvent::Resize:
        followWindow();
        schedulePreparation();
        break;
      case QEvent::Show:
        updatePresence();
        schedulePreparation();
        break;
      case QEvent::Hide:
        updatePresence();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void WindowFlashView::followWindow() {
  if (window_) setGeometry(QRect(window_->mapToGlobal(QPoint(0, 0)), window_->size()));
}

void WindowFlashView::schedulePreparation() {
  // Settles first: a window being shown or dragged larger gets one preparation, not one per step.
  if (window_ && window_->isVisible() && size() != preparedSize_) preparation_.start();
}

void WindowFlashView::prepare() {
  // A flash showing has already made everything, and is drawn through the usual path.
  if (!window_ || !window_->isVisible() || isVisible() || size() == preparedSize_) return;
  // The window system's window, not shown; its drawing surface as large as the wash, drawn on
  // once with a sample flash and never put on screen. The first flash then finds the surface's
  // memory in place and the label's font loaded, as every later flash does.
  create();
  QBackingStore* store = backingStore();
  if (!store) return;
  const QRect area = rect();
  store->resize(area.size());
  store->beginPaint(area);
  if (QPaintDevice* device = store->paintDevice()) {
    QPainter painter(device);
    FlashWindowAction sample = shown_;
    sample.text = QStringLiteral("Ag");
    paintWash(painter, sample);
  }
  store->endPaint();
  preparedSize_ = size();
}

double WindowFlashView::pulseOpacity(double elapsed, double duration) {
  const double quarter = 250.0 * duration;
  if (!(quarter > 0) || elapsed <= 0) return 0;
  static const QEasingCurve ramp(QEasingCurve::InOutQuad);
  if (elapsed < quarter) return kIntensity * ramp.valueForProgress(elapsed / quarter);
  if (elapsed < 2 * quarter) return kIntensity;
  if (elapsed < 3 * quarter) return kIntensity * (1.0 - ramp.valueForProgress((elapsed - 2 * quarter) / quarter));
  return 0;
}

void WindowFlashView::enqueue(const FlashWindowAction& flash) {
  // The same request again while it shows is one flash, not a restart.
  if (current_ && current_->id == flash.id) return;
  current_ = flash;
  emit currentChanged();
  if (readerWindow_) return presentFlash(flash);
  startFlash(flash);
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
  // The window's flash ends the one it shows first, whose completion then finds its successor
  // already current and leaves it alone.
  readerWindow_->flash(request, [self, id = flash.id] {
    if (self) self->windowFlashDidComplete(id);
  });
}

void WindowFlashView::windowFlashDidComplete(const QUuid& id) {
  if (!current_ || current_->id != id) return;
  current_.reset();
  emit currentChanged();
}

void WindowFlashView::stopPulses() {
  // An endless animation reports "finished" when stopped; this flash has not finished.
  const QSignalBlocker quiet(pulses_);
  pulses_.stop();
}

void WindowFlashView::startFlash(const FlashWindowAction& flash) {
  stopPulses();
  fade_.stop();
  blinks_.stop();
  frameLit_ = false;
  shown_ = flash;
  shownDuration_ = FlashTiming::usableDuration(flash.duration);
  setOpacity(0);
  presentation_ = compositing_ && compositing_() ? Presentation::wash : Presentation::frame;
  Logging::logger("App")->debug("Window flash started as a {}",
                                presentation_ == Presentation::wash ? "faded wash" : "blinking frame");
  if (presentation_ == Presentation::frame) return startBlinks(flash);
  updatePresence();
  update();
  const int pulse = FlashTiming::milliseconds(1.5 * shownDuration_);
  pulses_.setStartValue(0.0);
  pulses_.setEndValue(double(pulse));
  pulses_.setDuration(pulse);
  pulses_.setLoopCount(flash.mode == FlashWindowAction::Mode::untilAcknowledged ? -1 : std::max(1, flash.repeats));
  pulses_.start();
}

void WindowFlashView::startBlinks(const FlashWindowAction& flash) {
  frame_->present(washColour(flash.color), flash.text, flash.fontSize);
  halfPulses_ = 0;
  frameLit_ = true;
  updatePresence();
  blinks_.start(std::chrono::milliseconds(FlashTiming::milliseconds(0.75 * shownDuration_)));
}

void WindowFlashView::blink() {
  ++halfPulses_;
  const bool pulseOver = halfPulses_ % 2 == 0;
  const bool timed = shown_.mode != FlashWindowAction::Mode::untilAcknowledged;
  if (pulseOver && timed && halfPulses_ / 2 >= std::max(1, shown_.repeats)) return finishCurrentFlash();
  // Dark for the second half of each pulse, lit again as the next begins.
  frameLit_ = pulseOver;
  updatePresence();
  blinks_.start(std::chrono::milliseconds(FlashTiming::milliseconds(0.75 * shownDuration_)));
}

void WindowFlashView::finishCurrentFlash() {
  blinks_.stop();
  frameLit_ = false;
  current_.reset();
  Logging::logger("App")->debug("Window flash ended");
  setOpacity(0);
  emit currentChanged();
  updatePresence();
}

void WindowFlashView::acknowledge() {
  if (!current_ || readerWindow_) return;
  stopPulses();
  blinks_.stop();
  frameLit_ = false;
  current_.reset();
  emit currentChanged();
  // The frame goes at once: it has no fade.
  if (presentation_ == Presentation::frame) return updatePresence();
  // Nothing left to click: clicks go to the window again at once; the fade finishes on its own.
  setTakesClicks(false);
  fade_.setStartValue(opacity_);
  fade_.start();
}

void WindowFlashView::setOpacity(double opacity) {
  if (opacity_ == opacity) return;
  opacity_ = opacity;
  if (!readerWindow_) {
    // The window system fades the wash; only a step a screen can show is handed on.
    const double shown = FlashTiming::shownOpacity(opacity_);
    if (shown != windowOpacity_) {
      windowOpacity_ = shown;
      if (windowSystemFades()) setWindowOpacity(shown);
    }
  }
  emit currentOpacityChanged(opacity_);
}

void WindowFlashView::setTakesClicks(bool takesClicks) {
  setAttribute(Qt::WA_TransparentForMouseEvents, !takesClicks);
  // A window of its own: the window system must pass clicks through it too.
  if (QWindow* handle = windowHandle()) handle->setFlag(Qt::WindowTransparentForInput, !takesClicks);
}

void WindowFlashView::updatePresence() {
  if (readerWindow_) return;
  const bool framed = presentation_ == Presentation::frame;
  const bool lit = framed && current_ && frameLit_ && window_ && window_->isVisible();
  if (frame_ && lit == frame_->isHidden()) {
    frame_->setVisible(lit);
    if (lit) frame_->raise();
  }
  const bool active = current_.has_value() && !framed;
  const bool fading = fade_.state() == QAbstractAnimation::Running;
  if ((active || fading) && window_ && window_->isVisible()) {
    followWindow();
    show();
    raise();
    // After show(): the window system's side of it exists only once it was shown.
    setTakesClicks(active);
    return;
  }
  // While nothing shows the wash is gone and takes no clicks.
  if (!active && !fading) setOpacity(0);
  hide();
  setTakesClicks(false);
}

bool WindowFlashView::event(QEvent* event) {
  // Where the window system activates every window it shows, activation goes straight back:
  // the keyboard stays with the window under the wash.
  if (event->type() == QEvent::WindowActivate && isWindow() && window_) window_->activateWindow();
  return QWidget::event(event);
}

void WindowFlashView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  acknowledge();
}

void WindowFlashView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // After a click the wash fades out with what it showed.
  paintWash(painter, shown_);
}

void WindowFlashView::paintWash(QPainter& painter, const FlashWindowAction& flash) {
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn at full strength once; the window's opacity makes the wash.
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
