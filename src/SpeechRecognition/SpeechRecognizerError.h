#pragma once

#include <QString>

namespace quorvel {

struct SpeechRecognizerError {
  enum class Kind {
    noDevice,                     // detail: the device that is not present
    audioServerUnreachable,       // detail: the device asked for, which may well be there
    nilRecognizer,
    recognizerModelNotAvailable,  // detail: the locale
    notAuthorizedToRecognize,
    notPermittedToRecord,
    recognizerIsUnavailable,      // no recogniser for the requested locale; detail: the locale, when known
    audioInputFailed,             // detail: what the audio input reported
    recognitionFailed,            // detail: what the recogniser reported
    localeAssetsUnavailable,      // detail: why the locale could not be prepared
    languageModelMissing,         // detail: which language lacks a model and what to install
  };
  Kind kind;
  QString detail;

  static SpeechRecognizerError of(Kind kind, QString detail = {}) { return {kind, std::move(detail)}; }
  // A run stopped, or its process gave its model work up, before the run had started.
  static SpeechRecognizerError stoppedWhileStarting() {
    return of(Kind::recognizerIsUnavailable, QStringLiteral("stopped while starting"));
  }

  QString description() const;
  bool operator==(const SpeechRecognizerError&) const = default;
};

}  // namespace quorvel
