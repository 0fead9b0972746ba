#include "Platform/Audio/PulseLoopClock.h"

#include <pulse/timeval.h>

#include <algorithm>

namespace quorvel {

namespace {

class PulseAlarm final : public CaptureLoopClock::Alarm {
 public:
  PulseAlarm(pa_mainloop_api* api, CaptureLoopClock::Clock::time_point at, std::function<void()> fire)
      : api_(api), fire_(std::move(fire)) {
    // The loop takes a date on the wall clock and holds it on its monotonic clock from here on,
    // so a later step of the wall clock does not move it.
    const auto wait = std::max(at - CaptureLoopClock::Clock::now(), CaptureLoopClock::Clock::duration::zero());
    timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(wait).count()));
    event_ = api_->time_new(api_, &when, &PulseAlarm::onDue, this);
  }
  ~PulseAlarm() override {
    if (event_) api_->time_free(event_);
  }

 private:
  static void onDue(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* raw) {
    api->time_restart(event, nullptr);  // once
    auto* self = static_cast<PulseAlarm*>(raw);
    // The call may destroy the alarm.
    auto fire = std::move(self->fire_);
    fire();
  }

  pa_mainloop_api* api_;
  std::function<void()> fire_;
  pa_time_event* event_ = nullptr;
};

}  // namespace

std::unique_ptr<CaptureLoopClock::Alarm> PulseLoopClock::arm(Clock::time_point at, std::function<void()> fire) {
  return std::make_unique<PulseAlarm>(api_, at, std::move(fire));
}

}  // namespace quorvel
