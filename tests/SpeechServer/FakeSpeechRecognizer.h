#pragma once

#include "SpeechRecognition/SpeechRecognizer.h"
#include "SpeechServer/SpeechRecognizerMaker.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel::test {

// Recognisers that a test drives by hand: each call's run is recorded, and the
// test pushes results into its stream, ends it, or fails it.
class FakeRecognizerBench {
 public:
  struct Run {
    SpeechEngine madeFor = SpeechEngine::apple();
    SpeechRecognizerConfiguration configuration;
    std::shared_ptr<SpeechResultStream> stream;
    std::atomic<bool> started{false};
    std::atomic<int> stops{0};
    // Holds a start back until the test releases it.
    std::shared_ptr<BoundedStream<bool>> startGate;
  };

  // Start behaviour of the recognisers made after the call.
  void failStartsWith(SpeechRecognizerError error) { startFailure_ = std::move(error); }
  void holdStarts() { holdStarts_ = true; }

  SpeechRecognizerMaker maker();

  std::size_t runCount() const;
  std::shared_ptr<Run> run(std::size_t index) const;
  int destroyedCount() const { return destroyed_; }

 private:
  friend class FakeSpeechRecognizer;
  std::shared_ptr<Run> record(const SpeechEngine& engine);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Run>> runs_;
  std::optional<SpeechRecognizerError> startFailure_;
  bool holdStarts_ = false;
  std::atomic<int> destroyed_{0};
};

}  // namespace quorvel::test
