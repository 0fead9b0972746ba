#pragma once

#include "SpeechRecognition/SpeechRecognizer.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"

#include <spdlog/logger.h>

#include <memory>
#include <set>

namespace quorvel {

// The older engine's recogniser ("apple"): each pause settles a segment of text;
// one run lasts until its final result (at the end of its audio input) or a
// recognition error. It captures its device input alone.
class AppleSpeechRecognizer : public SpeechRecognizer {
 public:
  explicit AppleSpeechRecognizer(std::shared_ptr<const SpeechRecognizerEnvironment> environment);
  ~AppleSpeechRecognizer() override;

  static std::set<QString> supportedLocales(const SpeechRecognizerEnvironment& environment);

  boost::asio::awaitable<StartResult> start(SpeechRecognizerConfiguration configuration) override;
  boost::asio::awaitable<void> stop() override;

  class ActiveChannel;

 private:
  std::shared_ptr<const SpeechRecognizerEnvironment> environment_;
  std::shared_ptr<spdlog::logger> log_;
  std::shared_ptr<ActiveChannel> activeChannel_;
};

}  // namespace quorvel
