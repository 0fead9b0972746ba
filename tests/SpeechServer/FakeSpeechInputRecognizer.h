#pragma once

#include "SpeechServer/SpeechInputRecognizer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// Recognisers that a test drives by hand: each call's run is recorded, and the
// test pushes results into its stream, ends it, or fails it.
class FakeRecognizerBench {
 public:
  struct Run {
    SpeechInputRequest request;
    std::shared_ptr<SpeechInputRecognizer::ResultStream> stream;
    std::atomic<int> stops{0};
    std::mutex mutex;
    UniqueFunction<void(SpeechInputRecognizer::StartResult)> pendingStart;  // when starts are held back
  };

  // Start behaviour of the recognisers made after the call.
  void failStartsWith(std::string reason) { startFailure_ = std::move(reason); }
  void holdStarts() { holdStarts_ = true; }

  SpeechInputRecognizerFactory factory();

  std::size_t runCount() const;
  std::shared_ptr<Run> run(std::size_t index) const;
  int destroyedCount() const { return destroyed_; }

  // Completes a held-back start with a fresh stream.
  static void releaseStart(Run& run);

 private:
  friend class FakeSpeechInputRecognizer;
  std::shared_ptr<Run> record(const SpeechInputRequest& request);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Run>> runs_;
  std::optional<std::string> startFailure_;
  bool holdStarts_ = false;
  std::atomic<int> destroyed_{0};
};

}  // namespace quorvel::test
