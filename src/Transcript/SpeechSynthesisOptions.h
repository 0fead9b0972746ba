#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// The user's spoken-output settings. Not saved: every launch starts with speaking off.
struct SpeechSynthesisOptions {
  bool enable = false;
  std::optional<QString> language;         // picks a voice when no voice identifier is set
  std::optional<QString> voiceIdentifier;  // takes precedence over language
  float rate = 0.5F;                       // 0...1, handed to each utterance unchanged

  bool operator==(const SpeechSynthesisOptions&) const = default;
};

}  // namespace quorvel
