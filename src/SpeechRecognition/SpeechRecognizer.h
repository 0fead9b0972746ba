#pragma once

#include "CommonHelpers/BoundedStream.h"
#include "SpeechRecognition/SpeechRecognizerConfiguration.h"
#include "SpeechRecognition/SpeechRecognizerError.h"
#include "SpeechRecognition/SpeechRecognizerResult.h"

#include <tl/expected.hpp>

#include <utility>  // before asio: awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>

#include <memory>

namespace quorvel {

// Ends normally on stop, with the error on failure.
using SpeechResultStream = BoundedStream<SpeechRecognizerResult, SpeechRecognizerError>;
inline constexpr std::size_t kSpeechResultStreamCapacity = 100;

// A recogniser's results for a reader that may fall behind (a busy main thread, a burst of
// audio held while the model loaded): past kSpeechResultStreamCapacity, the oldest result
// still in progress goes, as a later result of its utterance replaces it anyway; final
// results and input notes are never dropped.
inline std::shared_ptr<SpeechResultStream> makeSpeechResultStream() {
  return std::make_shared<SpeechResultStream>(kSpeechResultStreamCapacity, [](const SpeechRecognizerResult& result) {
    return result.inProgress && !result.noInput;
  });
}

// The interface of both recognisers. Start, read the stream until it ends, stop.
// Each recogniser serialises its own work, so stop() may be awaited while another
// task reads the stream.
class SpeechRecognizer {
 public:
  using StartResult = tl::expected<std::shared_ptr<SpeechResultStream>, SpeechRecognizerError>;

  virtual ~SpeechRecognizer() = default;

  // Stops a running recognition first, then starts one for the configuration.
  virtual boost::asio::awaitable<StartResult> start(SpeechRecognizerConfiguration configuration) = 0;
  // Ends the running recognition's stream normally; on an idle recogniser only logs.
  virtual boost::asio::awaitable<void> stop() = 0;
};

}  // namespace quorvel
