#pragma once

#include "Data/SpeechLocaleSource.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"

#include <memory>

namespace quorvel {

// The locales of the recogniser an engine selects on this system.
class RecognizerLocaleSource : public SpeechLocaleSource {
 public:
  explicit RecognizerLocaleSource(std::shared_ptr<const SpeechRecognizerEnvironment> environment)
      : environment_(std::move(environment)) {}

  QFuture<std::set<QString>> supportedLocales(const SpeechEngine& engine) override;
  QFuture<std::optional<QString>> languageProblem(const SpeechEngine& engine, const QString& locale) override;

 private:
  std::shared_ptr<const SpeechRecognizerEnvironment> environment_;
};

}  // namespace quorvel
