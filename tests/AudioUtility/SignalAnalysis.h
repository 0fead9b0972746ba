/*
 * Measures the level and pitch of captured samples, so tests can compare them with the tone they
 * played.
 */
#pragma once

#include <cmath>
#include <span>

namespace quorvel::test {

inline double rms(std::span<const float> samples) {
  double sum = 0;
  for (float s : samples) sum += double(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// Frequency from upward zero crossings, over whole periods.
inline double frequency(std::span<const float> samples, double rate) {
  long first = -1, last = -1, crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (first < 0) first = long(i);
      last = long(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // Crossings enclose one period fewer: at 10, 26 and 42 with rate 16000, 2 * 16000 / 32 = 1000
  // Hz.
  return (crossings - 1) * rate / double(last - first);
}

}  // namespace quorvel::test
