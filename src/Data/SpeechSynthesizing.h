#pragma once

namespace quorvel {

class Transcript;

// Spoken output of transcript entries.
class SpeechSynthesizing {
 public:
  virtual ~SpeechSynthesizing() = default;

  virtual void setTranscript(Transcript* transcript) = 0;
  // Subscribes to the transcript when enabled and its options ask for speech.
  virtual void start() = 0;
  // The run-wide gate (feature flag "speech-synthesis").
  virtual void setEnabled(bool enabled) = 0;
};

}  // namespace quorvel
