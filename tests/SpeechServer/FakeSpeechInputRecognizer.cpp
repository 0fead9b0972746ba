/*
 * Provides speech input recognisers whose results and ending a test controls through a shared
 * bench. Each start records a run, then fails at once, is held back for releaseStart, or hands a
 * new stream to the completion. Recognisers keep a reference to the bench and count their
 * destruction in it, so the bench must outlive them.
 */
#include "FakeSpeechInputRecognizer.h"

namespace quorvel::test {

class FakeSpeechInputRecognizer final : public SpeechInputRecognizer {
 public:
  explicit FakeSpeechInputRecognizer(FakeRecognizerBench& bench) : bench_(bench) {}
  ~FakeSpeechInputRecognizer() override { ++bench_.destroyed_; }

  void start(const SpeechInputRequest& request, UniqueFunction<void(StartResult)> completion) override {
    // Recording comes before the failure check, so a start that fails still counts as a run.
    run_ = bench_.record(request);
    if (bench_.startFailure_) {
      completion(tl::make_unexpected(*bench_.startFailure_));
      return;
    }
    if (bench_.holdStarts_) {
      std::lock_guard lock(run_->mutex);
      run_->pendingStart = std::move(completion);
      return;
    }
    auto stream = std::make_shared<ResultStream>(kSpeechInputResultCapacity);
    {
      // The lock ends before the completion is called, so a completion that locks the run does not
      // deadlock. The stream is already in the run by then.
      std::lock_guard lock(run_->mutex);
      run_->stream = stream;
    }
    completion(stream);
  }

  void stop(UniqueFunction<void()> completion) override {
    // A stop without an earlier start has no run to mark, yet it still completes.
    if (run_) {
      ++run_->stops;
      std::lock_guard lock(run_->mutex);
      if (run_->stream) run_->stream->finish();
    }
    completion();
  }

 private:
  FakeRecognizerBench& bench_;
  std::shared_ptr<FakeRecognizerBench::Run> run_;
};

SpeechInputRecognizerFactory FakeRecognizerBench::factory() {
  return [this] { return std::make_unique<FakeSpeechInputRecognizer>(*this); };
}

std::shared_ptr<FakeRecognizerBench::Run> FakeRecognizerBench::record(const SpeechInputRequest& request) {
  auto run = std::make_shared<Run>();
  run->request = request;
  std::lock_guard lock(mutex_);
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

void FakeRecognizerBench::releaseStart(Run& run) {
  UniqueFunction<void(SpeechInputRecognizer::StartResult)> completion;
  auto stream = std::make_shared<SpeechInputRecognizer::ResultStream>(kSpeechInputResultCapacity);
  {
    std::lock_guard lock(run.mutex);
    completion = std::move(run.pendingStart);
    run.stream = stream;
  }
  // Called outside the lock, as in start().
  if (completion) completion(stream);
}

}  // namespace quorvel::test
