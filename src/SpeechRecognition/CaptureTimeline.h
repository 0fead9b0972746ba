#pragma once

#include <deque>

namespace quorvel {

// When the audio a recogniser was given was captured. Media time counts the samples
// given; a source that delivers nothing while it is silent (a pipe, a muted stream)
// or a consumer that fell behind makes it lag the clock, so results are dated by the
// capture time of their audio, not by the run's start plus media time.
class CaptureTimeline {
 public:
  // Seconds that capture times may wander before a new stretch is begun.
  static constexpr double kJitter = 0.25;

  // Audio from media time `mediaStart`, `seconds` long, whose first sample was captured at
  // `captureTime` (seconds since 1970).
  void append(double mediaStart, double seconds, double captureTime);
  // The capture time of the audio at `mediaTime`; `fallback` before any audio was given.
  double captureTimeAt(double mediaTime, double fallback) const;

 private:
  struct Stretch {
    double mediaStart;
    double mediaEnd;
    double captureStart;
  };
  static constexpr std::size_t kMaximumStretches = 1024;
  std::deque<Stretch> stretches_;
};

}  // namespace quorvel
