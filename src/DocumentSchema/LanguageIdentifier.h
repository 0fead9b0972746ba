#pragma once

#include <QString>
#include <optional>

namespace quorvel {

// A translation target language: a language code, script and region, each optional,
// kept as the texts that were given.
struct LanguageIdentifier {
  std::optional<QString> languageCode;
  std::optional<QString> script;
  std::optional<QString> region;

  bool operator==(const LanguageIdentifier&) const = default;
};

}  // namespace quorvel
