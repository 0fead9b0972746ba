#pragma once

#include "Platform/Audio/AudioPcmBuffer.h"

#include <chrono>
#include <deque>
#include <optional>

namespace quorvel {

enum class SignalStatus { noSignal, weak, optimal, clipping };

struct LevelSnapshot {
  float rmsDBFS = -100;
  float peakDBFS = -100;
  float peakHoldDBFS = -100;
  SignalStatus signalStatus = SignalStatus::noSignal;
  bool operator==(const LevelSnapshot&) const = default;
};

// Short-term RMS and peak of one channel with a falling peak hold and a
// signal classification; at most one report per 0.1 s.
class AudioLevelMeasurement {
 public:
  using Clock = std::chrono::steady_clock;

  struct Thresholds {
    static constexpr float floor = -60;
    static constexpr float ceiling = 0;
    static constexpr float weakThreshold = -37;
    static constexpr float clippingThreshold = -1;
  };
  static constexpr std::size_t windowSize = 5;
  static constexpr std::size_t gatedWindowSize = 15;
  static constexpr float peakDecayRate = 0.05f;
  static constexpr float gateThreshold = 0.00316f;
  static constexpr std::chrono::milliseconds updateInterval{100};

  // Adds the first float channel of `buffer` (anything else counts as
  // silence); returns a snapshot when a report is due at `now`.
  std::optional<LevelSnapshot> processLevel(const AudioPcmBuffer& buffer, Clock::time_point now);
  std::optional<LevelSnapshot> processLevel(const AudioPcmBuffer& buffer) { return processLevel(buffer, Clock::now()); }
  void reset();

 private:
  std::deque<float> energyWindow_;
  std::deque<float> gatedEnergies_;
  float currentPeak_ = 0;
  float heldPeak_ = 0;
  std::optional<Clock::time_point> lastUpdateTime_;
};

}  // namespace quorvel
