/*
 * Maps an utterance rate to words per minute along two straight lines that meet at the normal
 * rate.
 */
#include "Platform/SpeechSynthesis/SpeechRate.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

int SpeechRate::wordsPerMinute(float rate) {
  // Clamping would let NaN through to the rounding.
  if (std::isnan(rate)) return kNormalWordsPerMinute;
  const double clamped = std::clamp(static_cast<double>(rate), 0.0, 1.0);
  // 0.25 gives 127.5, rounded to 128; 0.75 gives 312.5, rounded to 313.
  const double wpm = clamped <= 0.5
                         ? kMinimumWordsPerMinute + clamped / 0.5 * (kNormalWordsPerMinute - kMinimumWordsPerMinute)
                         : kNormalWordsPerMinute + (clamped - 0.5) / 0.5 * (kMaximumWordsPerMinute - kNormalWordsPerMinute);
  return static_cast<int>(std::lround(wpm));
}

}  // namespace quorvel
