#pragma once

#include "CommonHelpers/BoundedStream.h"
#include "CommonHelpers/UniqueFunction.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

// What one speech call asks a recogniser to listen to.
struct SpeechInputRequest {
  std::string deviceIdentifier;
  std::int64_t channelIndex = 0;
  std::optional<std::string> localeIdentifier;  // absent: the recogniser's default locale

  bool operator==(const SpeechInputRequest&) const = default;
};

// One piece of recognised text as a call relays it.
struct SpeechInputResult {
  bool inProgress = false;
  double timestamp = 0;  // seconds since 1970-01-01 UTC at which the speech began
  std::string text;

  bool operator==(const SpeechInputResult&) const = default;
};

// The recogniser one speech call drives: started once, stopped on every way out
// of the call. Completions may run on any thread, also inside the call that
// started them. The result stream ends normally after stop(), or with an error
// text when recognition fails while running.
class SpeechInputRecognizer {
 public:
  using ResultStream = BoundedStream<SpeechInputResult, std::string>;
  // The error is a readable description, sent to the caller as the shutdown reason.
  using StartResult = tl::expected<std::shared_ptr<ResultStream>, std::string>;

  virtual ~SpeechInputRecognizer() = default;

  virtual void start(const SpeechInputRequest& request, UniqueFunction<void(StartResult)> completion) = 0;
  virtual void stop(UniqueFunction<void()> completion) = 0;
};

// Makes a new idle recogniser for one call. Called from gRPC threads.
using SpeechInputRecognizerFactory = std::function<std::unique_ptr<SpeechInputRecognizer>()>;

// The newest results a call keeps while its caller is slow to read.
inline constexpr std::size_t kSpeechInputResultCapacity = 100;

}  // namespace quorvel
