#include "CommonHelpers/MainThreadClock.h"

#include <QTimer>

namespace quorvel {
namespace {

// One precise single-shot QTimer per alarm: a debounce or a seen delay is short, and Qt's
// coarse timers may fire a twentieth of their interval early.
class EventLoopAlarm final : public MainThreadClock::Alarm {
 public:
  EventLoopAlarm(std::chrono::milliseconds delay, std::function<void()> fire) : timer_(new QTimer) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, [timer = timer_, state = state_, fire = std::move(fire)] {
      state->firing = true;
      fire();
      state->firing = false;
      // Released by its own call: the timer is still delivering its signal.
      if (state->released) timer->deleteLater();
    });
    timer_->start(delay);
  }
  ~EventLoopAlarm() override {
    if (state_->firing) {
      state_->released = true;
      timer_->stop();
    } else {
      delete timer_;
    }
  }

 private:
  struct State {
    bool firing = false;
    bool released = false;
  };
  QTimer* timer_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class SystemClock final : public MainThreadClock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
  std::unique_ptr<Alarm> arm(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return std::make_unique<EventLoopAlarm>(delay, std::move(fire));
  }
};

}  // namespace

MainThreadClock& MainThreadClock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace quorvel
