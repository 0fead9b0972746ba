#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace quorvel {

// How long a channel whose run ended waits before it starts again: the first delay, doubled
// for each run that failed since, up to the longest. A run that lasted a whole longest delay
// once its recogniser answered starts the count again; a run ended by the audio server or
// its device going is no failure of the channel's own and is not counted.
class RestartBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  RestartBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest, Now now = &Clock::now);

  // A run begins: it has not answered yet.
  void runStarted() { answeredAt_.reset(); }
  // The run's recogniser answered; only the first answer of a run counts.
  void answered();
  bool hasAnswered() const { return answeredAt_.has_value(); }

  // The run ended through its own fault: the delay before the next start, and one more failure.
  std::chrono::milliseconds failed();
  // The run ended because the audio went: the delay before the next start, failures as they were.
  std::chrono::milliseconds notCharged();
  // The failure counted last turned out to be the audio's (its server or device went meanwhile).
  void forgiveLast();

 private:
  std::chrono::milliseconds delay();

  const std::chrono::milliseconds first_;
  const std::chrono::milliseconds longest_;
  const Now now_;
  int failures_ = 0;
  std::optional<Clock::time_point> answeredAt_;
};

}  // namespace quorvel
