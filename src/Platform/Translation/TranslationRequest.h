#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// One text of a batch; the client identifier comes back on its response.
struct TranslationRequest {
  QString sourceText;
  std::optional<QString> clientIdentifier;

  bool operator==(const TranslationRequest&) const = default;
};

}  // namespace quorvel
