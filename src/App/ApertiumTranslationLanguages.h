#pragma once

#include "Data/TranslationLanguageSource.h"
#include "Platform/Translation/ApertiumModeCatalog.h"
#include "Platform/Translation/TranslationLanguage.h"

namespace quorvel {

// The languages the installed Apertium pairs translate into, read off the main thread.
class ApertiumTranslationLanguages final : public TranslationLanguageSource {
 public:
  explicit ApertiumTranslationLanguages(ApertiumModeCatalog catalog = ApertiumModeCatalog());

  QFuture<QList<LanguageIdentifier>> supportedLanguages() override;

  static LanguageIdentifier languageIdentifier(const TranslationLanguage& language);

 private:
  ApertiumModeCatalog catalog_;
};

}  // namespace quorvel
