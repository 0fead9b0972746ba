#include "UI/Shell/WindowFlasher.h"

#include "UI/Shell/FlashOverlayView.h"
#include "UI/Shell/FlashTiming.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace quorvel {
namespace {

void removeOverlay(FlashOverlayView* overlay) {
  overlay->hide();
  // Later: the overlay may be in the middle of handling its own click or animation.
  overlay->deleteLater();
}

}  // namespace

WindowFlasher::~WindowFlasher() = default;

void WindowFlasher::flash(QWidget* window, const WindowFlash& request, std::function<void()> completion) {
  // A completion may start a flash of its own (its window's next one); that one is replaced too,
  // so no overlay is ever left behind without a running flash.
  while (current_) finish(current_);
  if (!window) return;

  auto* overlay = new FlashOverlayView(window, request.color, request.text, request.fontSize, request.mode);
  setCurrent(overlay);
  completion_ = std::move(completion);
  if (request.mode == WindowFlashMode::untilAcknowledged) {
    QPointer<WindowFlasher> self(this);
    QPointer<QWidget> owner(window);
    overlay->setDismissAction([self, owner] {
      if (self && owner) self->acknowledge();
    });
  }
  // A window closed mid-flash takes its overlay along; its completion has nothing left to act on.
  // Compared as objects: while it is destroyed the overlay is no longer a FlashOverlayView.
  connect(overlay, &QObject::destroyed, this, [this](QObject* gone) {
    if (current_.isNull() || currentObject_ == gone) {
      setCurrent(nullptr);
      completion_ = {};
    }
  });
  emit overlayShown(overlay);

  const qint64 remaining = request.mode == WindowFlashMode::untilAcknowledged
                               ? std::numeric_limits<qint64>::max()
                               : std::max<qint64>(0, qint64(request.repeats) - 1);
  fadeIn(overlay, FlashTiming::usableDuration(request.duration), remaining);
}

void WindowFlasher::fadeIn(FlashOverlayView* overlay, double duration, qint64 remaining) {
  QPointer<FlashOverlayView> guarded(overlay);
  overlay->animateAlpha(kPeakAlpha, FlashTiming::milliseconds(0.25 * duration), [this, guarded, duration, remaining] {
    if (!guarded || guarded != current_) return;
    // Held as an animation too, so the whole flash keeps the animation clock's time.
    guarded->animateAlpha(kPeakAlpha, FlashTiming::milliseconds(0.5 * duration), [this, guarded, duration, remaining] {
      if (guarded != current_) return;
      fadeOut(guarded, duration, remaining);
    });
  });
}

void WindowFlasher::fadeOut(FlashOverlayView* overlay, double duration, qint64 remaining) {
  QPointer<FlashOverlayView> guarded(overlay);
  overlay->animateAlpha(0, FlashTiming::milliseconds(0.25 * duration), [this, guarded, duration, remaining] {
    if (!guarded || guarded != current_) return;
    if (remaining <= 0) {
      finish(guarded);
      return;
    }
    guarded->animateAlpha(0, FlashTiming::milliseconds(duration), [this, guarded, duration, remaining] {
      if (guarded != current_) return;
      fadeIn(guarded, duration, remaining == std::numeric_limits<qint64>::max() ? remaining : remaining - 1);
    });
  });
}

void WindowFlasher::finish(FlashOverlayView* overlay) {
  std::function<void()> completion = completion_;
  if (overlay == current_) {
    setCurrent(nullptr);
    completion_ = {};
  }
  removeOverlay(overlay);
  if (completion) completion();
}

void WindowFlasher::acknowledge() {
  if (!current_) return;
  QPointer<FlashOverlayView> overlay = current_;
  std::function<void()> completion = std::exchange(completion_, {});
  setCurrent(nullptr);
  overlay->animateAlpha(0, kAcknowledgeFadeMilliseconds, [overlay, completion] {
    // In a later turn: the fade's own signal is still being delivered.
    QTimer::singleShot(0, [overlay, completion] {
      if (overlay) removeOverlay(overlay);
      if (completion) completion();
    });
  });
}

void WindowFlasher::setCurrent(FlashOverlayView* overlay) {
  current_ = overlay;
  currentObject_ = overlay;
}

}  // namespace quorvel

#include "moc_WindowFlasher.cpp"
