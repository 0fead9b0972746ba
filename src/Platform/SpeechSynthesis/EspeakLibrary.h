#pragma once

#include "Platform/SpeechSynthesis/SpeechSynthesisError.h"
#include "Platform/SpeechSynthesis/SpeechVoice.h"
#include "Platform/SpeechSynthesis/SynthesizedSpeech.h"

#include <tl/expected.hpp>

#include <optional>
#include <vector>

namespace quorvel {

// The espeak-ng library. It keeps one engine per process, so every call here is
// serialised on one lock and the engine is started on first use. Thread-safe.
class EspeakLibrary {
 public:
  // Every installed voice, in the library's order; empty when the engine cannot start.
  static std::vector<SpeechVoice> voices();

  // The audio of `text` spoken by the voice with `voiceIdentifier` (the library's default
  // voice when absent or unknown) at `wordsPerMinute`.
  static tl::expected<SynthesizedSpeech, SpeechSynthesisError> synthesize(
      const QString& text, const std::optional<QString>& voiceIdentifier, int wordsPerMinute);
};

}  // namespace quorvel
