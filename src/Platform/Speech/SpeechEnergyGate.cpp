/*
 * Cuts incoming samples into 10 ms frames and lets through those at or near sound that stands out
 * from a moving noise floor. Each call first completes the partial frame left by the last one,
 * then judges whole frames, keeps the remainder and flushes. While the gate is closed, frames
 * gather in history_; on opening, that buffer becomes pass_, which goes to the audio sink with its
 * stream position. The close callback runs after a flush, so the receiver has the quiet tail
 * before it hears of the close.
 */
#include "Platform/Speech/SpeechEnergyGate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

namespace {

constexpr int kFramesPerBlock = 10;  // 100 ms
constexpr double kFullScale = 32768.0;

// Mean square of the samples, a power rather than an amplitude. The span must not be empty, or
// this divides zero by zero; frame passes whole frames.
double energyOf(std::span<const int16_t> samples) {
  double sum = 0;
  for (const int16_t s : samples) sum += static_cast<double>(s) * s;
  return sum / static_cast<double>(samples.size());
}

// Divides by 10, not 20, because the result is a power: -55 dBFS gives about 3395, an RMS sample
// value near 58.
double energyAtDbfs(double dbfs) { return kFullScale * kFullScale * std::pow(10.0, dbfs / 10.0); }

}  // namespace

SpeechEnergyGate::SpeechEnergyGate() : SpeechEnergyGate(Settings()) {}

// The default settings give 8000 pre-roll samples, 100 hangover frames, a margin factor of about
// 15.8 and 50 floor blocks.
SpeechEnergyGate::SpeechEnergyGate(Settings settings)
    : settings_(settings),
      preRollSamples_(static_cast<std::size_t>(settings.preRollSeconds * kSampleRate)),
      hangoverFrames_(std::max(1, static_cast<int>(settings.hangoverSeconds * 100))),
      openFloorEnergy_(energyAtDbfs(settings.openFloorDbfs)),
      marginFactor_(std::pow(10.0, settings.openMarginDb / 10.0)),
      blocksInWindow_(std::max<std::size_t>(1, static_cast<std::size_t>(settings.floorWindowSeconds * 10))) {
  partial_.reserve(kFrameSamples);
  history_.reserve(preRollSamples_ + kFrameSamples);
  // Infinity stands for no frame yet. Starting from 0 would pin the floor at zero until that block
  // left the window.
  blockMinimum_ = std::numeric_limits<double>::infinity();
}

void SpeechEnergyGate::process(std::span<const int16_t> samples, const AudioSink& audio, const CloseSink& closed) {
  if (!partial_.empty()) {
    const std::size_t take = std::min(samples.size(), kFrameSamples - partial_.size());
    partial_.insert(partial_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
    samples = samples.subspan(take);
    if (partial_.size() < kFrameSamples) return;
    frame(partial_, audio, closed);
    partial_.clear();
  }
  while (samples.size() >= kFrameSamples) {
    frame(samples.first(kFrameSamples), audio, closed);
    samples = samples.subspan(kFrameSamples);
  }
  partial_.assign(samples.begin(), samples.end());
  flush(audio);
}

// Includes the unfinished block, so the floor falls at once with a quiet frame but rises only as
// old blocks are overwritten.
double SpeechEnergyGate::floorEnergy() const {
  double floor = blockMinimum_;
  for (const double minimum : blockMinima_) floor = std::min(floor, minimum);
  return floor;
}

double SpeechEnergyGate::noiseFloorDbfs() const {
  const double floor = floorEnergy();
  if (!std::isfinite(floor)) return -std::numeric_limits<double>::infinity();
  // The lower clamp keeps the logarithm finite for digital silence, which reads as about -120 dB.
  return 10.0 * std::log10(std::max(floor, 1e-3) / (kFullScale * kFullScale));
}

void SpeechEnergyGate::frame(std::span<const int16_t> samples, const AudioSink& audio, const CloseSink& closed) {
  const int64_t position = seen_;
  seen_ += static_cast<int64_t>(samples.size());
  const double energy = energyOf(samples);
  // Judged against the floor before this frame, so a loud frame never raises its own bar.
  // The first frame, with no floor yet, never opens the gate: at the start of a stream
  // there is no telling a loud room from speech.
  const bool loud = energy > std::max(openFloorEnergy_, floorEnergy() * marginFactor_);

  blockMinimum_ = std::min(blockMinimum_, energy);
  if (++framesInBlock_ == kFramesPerBlock) {
    if (blockMinima_.size() < blocksInWindow_) {
      blockMinima_.push_back(blockMinimum_);
    } else {
      blockMinima_[nextBlock_] = blockMinimum_;
      nextBlock_ = (nextBlock_ + 1) % blocksInWindow_;
    }
    blockMinimum_ = std::numeric_limits<double>::infinity();
    framesInBlock_ = 0;
  }

  if (!open_) {
    history_.insert(history_.end(), samples.begin(), samples.end());
    if (!loud) {
      if (history_.size() > preRollSamples_) {
        history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(preRollSamples_));
      }
      return;
    }
    open_ = true;
    quietFrames_ = 0;
    // history_ already ends with this frame, so its start is the frame's end minus its length:
    // position 16000 with 8160 samples held gives 16160 - 8160 = 8000.
    passPosition_ = position + static_cast<int64_t>(samples.size()) - static_cast<int64_t>(history_.size());
    pass_.swap(history_);
    history_.clear();
    return;
  }
  if (pass_.empty()) passPosition_ = position;
  pass_.insert(pass_.end(), samples.begin(), samples.end());
  quietFrames_ = loud ? 0 : quietFrames_ + 1;
  // Counts consecutive quiet frames; one loud frame starts the count again. The frame that closes
  // the gate is still handed on.
  if (quietFrames_ >= hangoverFrames_) {
    flush(audio);
    open_ = false;
    if (closed) closed();
  }
}

void SpeechEnergyGate::flush(const AudioSink& audio) {
  if (pass_.empty()) return;
  if (audio) audio(pass_, passPosition_);
  passPosition_ += static_cast<int64_t>(pass_.size());
  pass_.clear();
}

}  // namespace quorvel
