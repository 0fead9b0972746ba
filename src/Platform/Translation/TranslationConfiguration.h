#pragma once

#include "Platform/Translation/TranslationLanguage.h"

#include <optional>

namespace quorvel {

// The languages of one batch. An absent target means the system's language; an absent
// source cannot be translated here (no language detection).
struct TranslationConfiguration {
  std::optional<TranslationLanguage> source;
  std::optional<TranslationLanguage> target;

  bool operator==(const TranslationConfiguration&) const = default;
};

}  // namespace quorvel
