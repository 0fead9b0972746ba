#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>

#include <algorithm>

namespace quorvel::test {

// Drives every Qt animation of this thread by hand while it exists: time moves only when the
// test moves it, in frames of a few milliseconds, so what an animation shows at a moment can be
// checked without waiting for the wall clock.
class ManualAnimationClock : public QAnimationDriver {
 public:
  static constexpr int kFrameMilliseconds = 5;

  ManualAnimationClock() { install(); }
  ~ManualAnimationClock() override { uninstall(); }

  // Counted from the driver's latest start, as Qt expects of a driver.
  qint64 elapsed() const override { return now_; }
  void advance() override { advanceBy(kFrameMilliseconds); }

  // Moves time on by `milliseconds`, frame by frame, delivering each frame. Animations started
  // just before join in first (Qt registers them in a later turn of the event loop).
  void advanceBy(qint64 milliseconds) {
    QCoreApplication::processEvents();
    for (qint64 left = milliseconds; left > 0; left -= kFrameMilliseconds) {
      now_ += std::min<qint64>(left, kFrameMilliseconds);
      // Delivered from the event loop, as a real frame comes from a timer event: what an
      // animation hands to the loop (a deleteLater) is then done as it would be.
      QMetaObject::invokeMethod(this, [this] { advanceAnimation(); }, Qt::QueuedConnection);
      QCoreApplication::processEvents();
    }
  }

 protected:
  void start() override {
    now_ = 0;
    QAnimationDriver::start();
  }

 private:
  qint64 now_ = 0;
};

}  // namespace quorvel::test
