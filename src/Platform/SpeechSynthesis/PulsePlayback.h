#pragma once

#include "Platform/SpeechSynthesis/SpeechSynthesisError.h"

#include <QString>

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

struct pa_simple;

namespace quorvel {

// A blocking mono 16-bit playback stream on the sound server. One thread uses it at a time
// (the synthesiser's own thread).
class PulsePlayback {
 public:
  // `sinkName` absent: the server's default output.
  PulsePlayback(QString applicationName, std::optional<QString> sinkName);
  ~PulsePlayback();
  PulsePlayback(const PulsePlayback&) = delete;
  PulsePlayback& operator=(const PulsePlayback&) = delete;

  // Plays the samples and waits until they have been heard. Before each chunk it calls
  // `progress` with the milliseconds handed over once that chunk is written, and stops early (dropping what is
  // queued) when `shouldStop` says so. A lost connection is reopened on the next call.
  tl::expected<void, SpeechSynthesisError> play(std::span<const std::int16_t> samples, int sampleRate,
                                                const std::function<void(int)>& progress,
                                                const std::function<bool()>& shouldStop);

 private:
  tl::expected<void, SpeechSynthesisError> open(int sampleRate);
  void close();

  QString applicationName_;
  std::optional<QString> sinkName_;
  pa_simple* stream_ = nullptr;
  int streamRate_ = 0;
};

}  // namespace quorvel
