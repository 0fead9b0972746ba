/*
 * Provides coroutine-based recognisers that a test steers through a shared bench. The run is
 * recorded when a recogniser is made, not when it starts, so a test can find it early and must
 * wait for started before using it. Recognisers refer to the bench, which must outlive them.
 */
#include "FakeSpeechRecognizer.h"

#include <boost/asio/use_awaitable.hpp>

namespace quorvel::test {

class FakeSpeechRecognizer final : public SpeechRecognizer {
 public:
  FakeSpeechRecognizer(FakeRecognizerBench& bench, std::shared_ptr<FakeRecognizerBench::Run> run)
      : bench_(bench), run_(std::move(run)) {}
  ~FakeSpeechRecognizer() override { ++bench_.destroyed_; }

  boost::asio::awaitable<StartResult> start(SpeechRecognizerConfiguration configuration) override {
    run_->configuration = configuration;
    if (bench_.startFailure_) {
      // Set on failure too, so a test waiting for started does not wait in vain.
      run_->started = true;
      co_return tl::make_unexpected(*bench_.startFailure_);
    }
    if (run_->startGate) {
      // Set before the wait, because the test has to see the run before it can open the gate. The
      // stream is still null at this point.
      run_->started = true;
      co_await run_->startGate->asyncNext(boost::asio::use_awaitable);
    }
    run_->stream = makeSpeechResultStream();
    // Set after the stream is stored: with no gate and no failure, a test that sees started may
    // use the stream.
    run_->started = true;
    co_return run_->stream;
  }

  boost::asio::awaitable<void> stop() override {
    ++run_->stops;
    // The stream is null if the start failed or is still held at its gate.
    if (run_->stream) run_->stream->finish();
    co_return;
  }

 private:
  FakeRecognizerBench& bench_;
  std::shared_ptr<FakeRecognizerBench::Run> run_;
};

SpeechRecognizerMaker FakeRecognizerBench::maker() {
  return [this](const SpeechEngine& engine) { return std::make_unique<FakeSpeechRecognizer>(*this, record(engine)); };
}

std::shared_ptr<FakeRecognizerBench::Run> FakeRecognizerBench::record(const SpeechEngine& engine) {
  auto run = std::make_shared<Run>();
  run->madeFor = engine;
  std::lock_guard lock(mutex_);
  if (holdStarts_) run->startGate = std::make_shared<BoundedStream<bool>>(1);
  runs_.push_back(run);
  return run;
}

std::size_t FakeRecognizerBench::runCount() const {
  std::lock_guard lock(mutex_);
  return runs_.size();
}

std::shared_ptr<FakeRecognizerBench::Run> FakeRecognizerBench::run(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < runs_.size() ? runs_[index] : nullptr;
}

}  // namespace quorvel::test
