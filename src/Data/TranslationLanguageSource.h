#pragma once

#include "DocumentSchema/LanguageIdentifier.h"

#include <QFuture>
#include <QList>

namespace quorvel {

// The languages the system's translation can translate into, in the system's order.
class TranslationLanguageSource {
 public:
  virtual ~TranslationLanguageSource() = default;

  virtual QFuture<QList<LanguageIdentifier>> supportedLanguages() = 0;
};

}  // namespace quorvel
