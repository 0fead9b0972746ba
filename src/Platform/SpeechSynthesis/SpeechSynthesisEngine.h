#pragma once

#include "Platform/SpeechSynthesis/SpeechUtterance.h"
#include "Platform/SpeechSynthesis/SpeechVoice.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

// The system speech synthesiser: voices, and a queue of utterances spoken one after another
// in the order they were handed over. Callable from the main thread; never blocks it.
class SpeechSynthesisEngine {
 public:
  virtual ~SpeechSynthesisEngine() = default;

  virtual std::vector<SpeechVoice> voices() const = 0;
  virtual std::optional<SpeechVoice> voice(const QString& identifier) const = 0;
  virtual std::optional<SpeechVoice> voiceForLanguage(const QString& languageCode) const = 0;
  // The voice for the user's language, else the synthesiser's own default.
  virtual std::optional<SpeechVoice> defaultVoice() const = 0;

  virtual void speak(const SpeechUtterance& utterance) = 0;
};

}  // namespace quorvel
