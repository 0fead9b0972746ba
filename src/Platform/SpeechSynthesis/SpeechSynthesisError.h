#pragma once

#include <QString>

namespace quorvel {

// Why an utterance could not be spoken.
struct SpeechSynthesisError {
  enum class Kind {
    engineUnavailable,  // espeak-ng could not start (data files missing)
    synthesisFailed,    // espeak-ng refused the text or voice
    audioOutputFailed,  // the sound server could not be reached or failed while playing
  };

  Kind kind = Kind::synthesisFailed;
  QString detail;

  QString description() const;

  bool operator==(const SpeechSynthesisError&) const = default;
};

}  // namespace quorvel
