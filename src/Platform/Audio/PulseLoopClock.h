#pragma once

#include "Platform/Audio/CaptureLoopClock.h"

#include <pulse/mainloop-api.h>

namespace quorvel {

// The monotonic clock and the time events of a libpulse main loop. Used on that loop's
// thread or with its lock held.
class PulseLoopClock final : public CaptureLoopClock {
 public:
  explicit PulseLoopClock(pa_mainloop_api* api) : api_(api) {}

  Clock::time_point now() const override { return Clock::now(); }
  std::unique_ptr<Alarm> arm(Clock::time_point at, std::function<void()> fire) override;

 private:
  pa_mainloop_api* api_;
};

}  // namespace quorvel
