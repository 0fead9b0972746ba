/*
 * Each start goes through stop(), makeRun() and the new run's own start(), in that order, with
 * activeRun_ holding the run until the next stop.
 */
#include "SpeechRecognition/SingleRunRecognizer.h"

#include "Logging/Logging.h"

#include <utility>

namespace quorvel {

SingleRunRecognizer::SingleRunRecognizer(const std::string& logCategory) : log_(Logging::logger(logCategory)) {
  log_->debug("init");
}

SingleRunRecognizer::~SingleRunRecognizer() {
  if (activeRun_) activeRun_->stopDetached();
  log_->debug("deinit");
}

boost::asio::awaitable<SpeechRecognizer::StartResult> SingleRunRecognizer::start(
    SpeechRecognizerConfiguration configuration) {
  log_->debug("start transcribe with {}", configuration.description().toStdString());
  co_await stop();
  activeRun_ = makeRun(std::move(configuration));
  // A stop() during the await empties activeRun_; this copy keeps the run alive until its start()
  // returns.
  auto run = activeRun_;
  co_return co_await run->start();
}

boost::asio::awaitable<void> SingleRunRecognizer::stop() {
  log_->debug("stop Transcribing");
  // Emptied before the await, so a second stop() meanwhile finds nothing to stop.
  if (auto run = std::exchange(activeRun_, nullptr)) co_await run->stop();
}

}  // namespace quorvel
