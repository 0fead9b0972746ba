#pragma once

#include <QString>

namespace quorvel {

// Why a language-model request gave no response.
struct LanguageModelError {
  enum class Kind {
    unavailable,      // no model on this system
    requestFailed,    // the model refused or failed the request
    cancelled,        // the session went away before answering
  };

  Kind kind = Kind::requestFailed;
  QString detail;

  QString description() const;

  bool operator==(const LanguageModelError&) const = default;
};

}  // namespace quorvel
