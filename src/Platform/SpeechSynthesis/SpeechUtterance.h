#pragma once

#include "Platform/SpeechSynthesis/SpeechVoice.h"

#include <QString>

#include <optional>

namespace quorvel {

// One text to speak. Without a voice the synthesiser's default voice speaks it.
struct SpeechUtterance {
  QString text;
  std::optional<SpeechVoice> voice;
  // 0 (slowest) to 1 (fastest); 0.5 is the normal speaking rate.
  float rate = 0.5F;

  bool operator==(const SpeechUtterance&) const = default;
};

}  // namespace quorvel
