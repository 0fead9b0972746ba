/*
 * Pairs one translated text with its request; translateNow fills the fields by position.
 */
#pragma once

#include <QString>

#include <optional>

namespace quorvel {

struct TranslationResponse {
  std::optional<QString> clientIdentifier;
  QString sourceText;
  QString targetText;

  bool operator==(const TranslationResponse&) const = default;
};

}  // namespace quorvel
