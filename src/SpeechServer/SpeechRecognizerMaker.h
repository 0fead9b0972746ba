#pragma once

#include "SpeechRecognition/SpeechEngine.h"
#include "SpeechRecognition/SpeechRecognizer.h"

#include <functional>
#include <memory>

namespace quorvel {

// Makes the new, idle recogniser of one speech call. Called from gRPC threads.
// The helper binds the engine factory to its environment; tests pass fakes.
using SpeechRecognizerMaker = std::function<std::unique_ptr<SpeechRecognizer>(const SpeechEngine& engine)>;

}  // namespace quorvel
