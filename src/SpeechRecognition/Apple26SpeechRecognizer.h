#pragma once

#include "SpeechRecognition/SingleRunRecognizer.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"

#include <memory>
#include <set>

namespace quorvel {

// The in-process engine's recogniser ("apple-26"): one run goes on across any
// number of utterances, yielding volatile and final results until it is stopped or
// fails. It reserves its locale while it runs, shares the device's capture, and a
// watchdog forces finalisation so the analyser never keeps unbounded audio.
class Apple26SpeechRecognizer : public SingleRunRecognizer {
 public:
  explicit Apple26SpeechRecognizer(std::shared_ptr<const SpeechRecognizerEnvironment> environment);

  static std::set<QString> supportedLocales(const SpeechRecognizerEnvironment& environment);
  // Whether a run for this engine masks offensive words: on unless the engine is
  // "apple-26" with etiquette replacements off.
  static bool usesEtiquetteReplacements(const SpeechEngine& engine);

  class ActiveChannel;

 private:
  std::shared_ptr<RecognitionRun> makeRun(SpeechRecognizerConfiguration configuration) override;

  std::shared_ptr<const SpeechRecognizerEnvironment> environment_;
};

}  // namespace quorvel
