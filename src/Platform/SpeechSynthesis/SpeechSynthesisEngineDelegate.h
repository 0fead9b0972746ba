#pragma once

#include "Platform/SpeechSynthesis/SpeechUtterance.h"

#include <QString>

namespace quorvel {

// What the synthesiser reports about each utterance, called on the synthesiser's own
// thread (never the main thread). Pause and continue are part of the set for completeness;
// nothing here pauses.
class SpeechSynthesisEngineDelegate {
 public:
  virtual ~SpeechSynthesisEngineDelegate() = default;

  virtual void didStart(const SpeechUtterance&) {}
  virtual void didFinish(const SpeechUtterance&) {}
  virtual void didPause(const SpeechUtterance&) {}
  virtual void didContinue(const SpeechUtterance&) {}
  virtual void didCancel(const SpeechUtterance&) {}
  // About to speak text[start, start + length) (UTF-16 code units).
  virtual void willSpeakRange(qsizetype start, qsizetype length, const SpeechUtterance&) {}
  virtual void willSpeakMarker(const QString& marker, const SpeechUtterance&) {}
};

}  // namespace quorvel
