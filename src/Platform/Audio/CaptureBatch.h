#pragma once

#include "Platform/Audio/CaptureLoopClock.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace quorvel {

// Gathers a record stream's pieces into buffers of at least a target size. A source
// runs at the lowest latency any of its clients asks for, so another program can
// make it deliver every few milliseconds; handing on each piece would wake every
// stage after the capture that often. A part batch is handed on once nothing has been
// added for kFlushAfter: a source that pauses (a pipe whose writer stopped) must not hold
// back the end of what it delivered. A batch is dated by its first piece, so pieces
// that do not follow on in time are not to be gathered with what came before (flush()
// first). Not thread-safe: the capture's loop owns it.
class CaptureBatch {
 public:
  using Clock = CaptureLoopClock::Clock;
  // The bytes, and when their first frame was captured.
  using Deliver = std::function<void(std::span<const std::byte>, Clock::time_point)>;

  static constexpr std::chrono::milliseconds kFlushAfter{50};

  // Until a target is set, every piece is handed on as it comes. `clock` outlives the batch.
  CaptureBatch(Deliver deliver, CaptureLoopClock& clock);
  void setTarget(std::size_t bytes);

  // Hands `piece` on, on its own when nothing is gathered and it is big enough,
  // else once what is gathered reaches the target.
  void add(std::span<const std::byte> piece, Clock::time_point captured);
  // Hands on what is gathered, however little.
  void flush();
  // Drops what is gathered.
  void clear();
  bool holdsData() const { return !gathered_.empty(); }

 private:
  void flushIfQuiet();

  Deliver deliver_;
  CaptureLoopClock& clock_;
  std::size_t target_ = 0;
  std::vector<std::byte> gathered_;
  Clock::time_point gatheredCaptured_{};
  Clock::time_point lastAdded_{};
  // Armed while something is gathered; it checks the pause since the last piece when it fires.
  std::unique_ptr<CaptureLoopClock::Alarm> flushAlarm_;
};

}  // namespace quorvel
