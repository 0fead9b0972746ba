#pragma once

#include "SpeechRecognition/RecognitionRun.h"
#include "SpeechRecognition/SpeechRecognizer.h"

#include <spdlog/logger.h>

#include <memory>
#include <string>

namespace quorvel {

// A recogniser that keeps at most one run: a start stops the previous run first,
// and the run started last stays until stop() or the next start.
class SingleRunRecognizer : public SpeechRecognizer {
 public:
  ~SingleRunRecognizer() override;

  boost::asio::awaitable<StartResult> start(SpeechRecognizerConfiguration configuration) final;
  boost::asio::awaitable<void> stop() final;

 protected:
  explicit SingleRunRecognizer(const std::string& logCategory);
  virtual std::shared_ptr<RecognitionRun> makeRun(SpeechRecognizerConfiguration configuration) = 0;

 private:
  std::shared_ptr<spdlog::logger> log_;
  std::shared_ptr<RecognitionRun> activeRun_;
};

}  // namespace quorvel
