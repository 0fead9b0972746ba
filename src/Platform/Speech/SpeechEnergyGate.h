#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quorvel {

// Decides which audio the decoder has to hear. Silence and steady room noise are
// held back, so a quiet channel costs only this gate's level check; audio at least
// `openMarginDb` above the noise floor (and above `openFloorDbfs`) opens the gate,
// which then hands on the `preRollSeconds` before it first, so the weak start of a
// first word reaches the decoder, and stays open until `hangoverSeconds` pass
// without such audio (the decoder's own end-of-speech detection needs that quiet
// tail). The noise floor is the quietest 10 ms frame of the last
// `floorWindowSeconds`. 16 kHz mono 16-bit; not thread-safe.
class SpeechEnergyGate {
 public:
  static constexpr int kSampleRate = 16000;
  static constexpr std::size_t kFrameSamples = kSampleRate / 100;

  struct Settings {
    double preRollSeconds = 0.5;
    double hangoverSeconds = 1.0;
    double openMarginDb = 12;
    double openFloorDbfs = -55;
    double floorWindowSeconds = 5;
  };

  // Audio to decode, and its position in the stream (samples from the first one given).
  using AudioSink = std::function<void(std::span<const int16_t> samples, int64_t position)>;
  // The gate closed after the audio handed on so far.
  using CloseSink = std::function<void()>;

  SpeechEnergyGate();
  explicit SpeechEnergyGate(Settings settings);

  // Hands on, in order, the audio the decoder must hear. A partial frame at the end
  // waits for the samples that complete it.
  void process(std::span<const int16_t> samples, const AudioSink& audio, const CloseSink& closed);

  bool isOpen() const { return open_; }
  int64_t samplesSeen() const { return seen_; }
  // Level of the noise floor now, in dB relative to full scale.
  double noiseFloorDbfs() const;

 private:
  void frame(std::span<const int16_t> samples, const AudioSink& audio, const CloseSink& closed);
  void flush(const AudioSink& audio);
  double floorEnergy() const;

  Settings settings_;
  std::size_t preRollSamples_;
  int hangoverFrames_;
  double openFloorEnergy_;
  double marginFactor_;
  std::size_t blocksInWindow_;

  bool open_ = false;
  int quietFrames_ = 0;
  int64_t seen_ = 0;                  // samples taken in whole frames
  std::vector<int16_t> partial_;      // an incomplete frame
  std::vector<int16_t> history_;      // while closed: the newest pre-roll, oldest first
  std::vector<int16_t> pass_;         // while open: audio not handed on yet
  int64_t passPosition_ = 0;
  std::vector<double> blockMinima_;   // quietest frame energy of each 100 ms block, ring
  std::size_t nextBlock_ = 0;
  double blockMinimum_ = 0;
  int framesInBlock_ = 0;
};

}  // namespace quorvel
