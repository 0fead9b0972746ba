#pragma once

#include "Platform/SpeechSynthesis/SpeechSynthesisEngineDelegate.h"

#include <spdlog/logger.h>

#include <memory>

namespace quorvel {

// Hears the synthesiser's utterance callbacks and only logs their names (debug level,
// category "SynthesizerDelegate"). Called on the synthesiser's thread; logging is thread-safe.
class SynthesizerDelegate final : public SpeechSynthesisEngineDelegate {
 public:
  SynthesizerDelegate();

  void didStart(const SpeechUtterance&) override;
  void didFinish(const SpeechUtterance&) override;
  void didPause(const SpeechUtterance&) override;
  void didContinue(const SpeechUtterance&) override;
  void didCancel(const SpeechUtterance&) override;
  void willSpeakRange(qsizetype start, qsizetype length, const SpeechUtterance&) override;
  void willSpeakMarker(const QString& marker, const SpeechUtterance&) override;

 private:
  std::shared_ptr<spdlog::logger> log_;
};

}  // namespace quorvel
