#pragma once

#include <QString>

namespace quorvel {

// The files of one installed recognition model (one locale).
struct SpeechModel {
  QString localeIdentifier;  // "en_US"
  QString acousticModelDirectory;
  QString languageModelFile;
  QString dictionaryFile;

  bool operator==(const SpeechModel&) const = default;
};

}  // namespace quorvel
