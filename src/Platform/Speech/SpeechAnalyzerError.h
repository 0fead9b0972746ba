#pragma once

#include <QString>

namespace quorvel {

struct SpeechAnalyzerError {
  enum class Kind {
    modelNotInstalled,  // the locale's model files are missing
    decoderUnavailable, // the recogniser could not load the model
    decodingFailed,     // the recogniser refused audio
  };
  Kind kind;
  QString detail;

  QString description() const;
  bool operator==(const SpeechAnalyzerError&) const = default;
};

}  // namespace quorvel
