/*
 * Folds each buffer into a window of recent energies, a window of energies above a gate and a
 * running peak, and turns them into a snapshot when a report is due. Calls between reports still
 * count towards the next one. The state has no lock, so calls must be serialised.
 */
#include "AudioUtility/AudioLevelMeasurement.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorvel {

std::optional<LevelSnapshot> AudioLevelMeasurement::processLevel(const AudioPcmBuffer& buffer, Clock::time_point now) {
  float peak = 0;
  float meanSquare = 0;
  const auto samples = buffer.floatChannel(0);
  if (!samples.empty()) {
    float sum = 0;
    for (float s : samples) {
      peak = std::max(peak, std::fabs(s));
      sum += s * s;
    }
    meanSquare = sum / static_cast<float>(samples.size());
  }
  energyWindow_.push_back(meanSquare);
  if (energyWindow_.size() > windowSize) energyWindow_.pop_front();
  currentPeak_ = std::max(currentPeak_, peak);
  // Quiet buffers are not added but also push nothing out, so earlier loud ones keep deciding
  // between weak and optimal.
  if (std::sqrt(meanSquare) > gateThreshold) {
    gatedEnergies_.push_back(meanSquare);
    if (gatedEnergies_.size() > gatedWindowSize) gatedEnergies_.pop_front();
  }

  if (lastUpdateTime_ && now - *lastUpdateTime_ < updateInterval) return std::nullopt;
  lastUpdateTime_ = now;

  LevelSnapshot snapshot;
  const float mean = std::accumulate(energyWindow_.begin(), energyWindow_.end(), 0.0f) /
                     static_cast<float>(energyWindow_.size());
  // Energy takes a factor of 10 and amplitude 20: a mean square of 0.01 and a peak of 0.1 both
  // give -20 dB.
  snapshot.rmsDBFS = mean > 0 ? 10.0f * std::log10(mean) : -100.0f;
  snapshot.peakDBFS = currentPeak_ > 0 ? 20.0f * std::log10(currentPeak_) : -100.0f;
  // The hold falls linearly per report, not in decibels: from 1.0 through silence to 0.95, then
  // 0.90.
  heldPeak_ = std::max(currentPeak_, std::max(heldPeak_ - peakDecayRate, 0.0f));
  snapshot.peakHoldDBFS = heldPeak_ > 0 ? 20.0f * std::log10(heldPeak_) : -100.0f;

  if (snapshot.peakDBFS > Thresholds::clippingThreshold) {
    snapshot.signalStatus = SignalStatus::clipping;
  } else if (snapshot.peakDBFS <= -100.0f) {
    snapshot.signalStatus = SignalStatus::noSignal;
  } else if (!gatedEnergies_.empty() && *std::max_element(gatedEnergies_.begin(), gatedEnergies_.end()) > 0) {
    const float loudest = *std::max_element(gatedEnergies_.begin(), gatedEnergies_.end());
    // A loudest energy of 0.0001 is -40 dB and weak; 0.001 is -30 dB and optimal.
    snapshot.signalStatus =
        10.0f * std::log10(loudest) < Thresholds::weakThreshold ? SignalStatus::weak : SignalStatus::optimal;
  } else {
    snapshot.signalStatus = SignalStatus::weak;
  }
  currentPeak_ = 0;
  return snapshot;
}

void AudioLevelMeasurement::reset() {
  energyWindow_.clear();
  gatedEnergies_.clear();
  currentPeak_ = 0;
  heldPeak_ = 0;
  lastUpdateTime_.reset();
}

}  // namespace quorvel
