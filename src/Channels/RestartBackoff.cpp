/*
 * Works out how long an ended run waits before the next start, from a failure count that a long
 * enough answered run clears.
 */
#include "Channels/RestartBackoff.h"

#include <algorithm>

namespace quorvel {

RestartBackoff::RestartBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest, Now now)
    : first_(first), longest_(longest), now_(std::move(now)) {}

void RestartBackoff::answered() {
  if (!answeredAt_) answeredAt_ = now_();
}

std::chrono::milliseconds RestartBackoff::delay() {
  // Only the time since the recogniser answered counts: a slow helper start is no success.
  if (answeredAt_ && now_() - *answeredAt_ >= longest_) failures_ = 0;
  auto delay = first_;
  for (int i = 0; i < failures_ && delay < longest_; ++i) delay *= 2;
  // With 1 s first and 30 s longest, five failures double to 32 s, cut here to 30 s.
  return std::min(delay, longest_);
}

std::chrono::milliseconds RestartBackoff::failed() {
  // Read before counting, so the first failure waits the plain first delay.
  const auto result = delay();
  ++failures_;
  return result;
}

std::chrono::milliseconds RestartBackoff::notCharged() { return delay(); }

void RestartBackoff::forgiveLast() { failures_ = std::max(0, failures_ - 1); }

}  // namespace quorvel
