#pragma once

#include "SpeechRecognition/SingleRunRecognizer.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"

#include <memory>
#include <set>

namespace quorvel {

// The older engine's recogniser ("apple"): each pause settles a segment of text;
// one run lasts until its final result (at the end of its audio input) or a
// recognition error. It captures its device input alone.
class AppleSpeechRecognizer : public SingleRunRecognizer {
 public:
  explicit AppleSpeechRecognizer(std::shared_ptr<const SpeechRecognizerEnvironment> environment);

  static std::set<QString> supportedLocales(const SpeechRecognizerEnvironment& environment);

  class ActiveChannel;

 private:
  std::shared_ptr<RecognitionRun> makeRun(SpeechRecognizerConfiguration configuration) override;

  std::shared_ptr<const SpeechRecognizerEnvironment> environment_;
};

}  // namespace quorvel
