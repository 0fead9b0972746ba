#pragma once

#include "SpeechRecognition/SpeechRecognizer.h"

namespace quorvel {

// One recognition started by a recogniser: it serialises its own work, so its
// operations may be awaited from any task.
class RecognitionRun {
 public:
  virtual ~RecognitionRun() = default;

  virtual boost::asio::awaitable<SpeechRecognizer::StartResult> start() = 0;
  virtual boost::asio::awaitable<void> stop() = 0;
  // For a recogniser that goes away without stopping.
  virtual void stopDetached() = 0;
};

}  // namespace quorvel
