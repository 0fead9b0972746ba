#pragma once

namespace quorvel {

// The utterance rate scale (0...1, normal 0.5) on espeak-ng's words per minute: 0 is
// espeak-ng's slowest (80), 0.5 its normal (175), 1 its fastest (450), linear in between.
// Out-of-range rates are clamped; a rate that is not a number speaks at the normal rate.
struct SpeechRate {
  static constexpr int kMinimumWordsPerMinute = 80;
  static constexpr int kNormalWordsPerMinute = 175;
  static constexpr int kMaximumWordsPerMinute = 450;

  static int wordsPerMinute(float rate);
};

}  // namespace quorvel
