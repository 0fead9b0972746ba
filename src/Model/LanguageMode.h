#pragma once

#include <array>
#include <optional>

namespace quorvel {

// The persona in which finished transcript entries are rewritten. The numbers are those of
// the document's language-mode enumeration, so 2 and 9 have no case.
enum class LanguageMode : int {
  off = 0,
  emojiSprinkle = 1,
  emojiHieroglyphics = 3,
  genAlpha = 4,
  pirate = 5,
  shakespeare = 6,
  valleyGirl = 7,
  yoda = 8,
  haiku = 10,
};

inline constexpr std::array<LanguageMode, 9> kAllLanguageModes = {
    LanguageMode::off,        LanguageMode::emojiSprinkle, LanguageMode::emojiHieroglyphics,
    LanguageMode::genAlpha,   LanguageMode::pirate,        LanguageMode::shakespeare,
    LanguageMode::valleyGirl, LanguageMode::yoda,          LanguageMode::haiku,
};

constexpr int rawValue(LanguageMode mode) { return static_cast<int>(mode); }

// The case of a raw value, or none for 2, 9 and anything outside 0...10.
constexpr std::optional<LanguageMode> languageModeFromRawValue(int raw) {
  for (auto mode : kAllLanguageModes) {
    if (rawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}

}  // namespace quorvel
