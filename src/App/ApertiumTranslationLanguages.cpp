/*
 * Lists a mode catalog's target languages on a worker thread and converts each to the data layer's
 * identifier; the task holds its own copy of the catalog, so it does not depend on this object
 * still existing.
 */
#include "App/ApertiumTranslationLanguages.h"

#include <QtConcurrent/QtConcurrentRun>

namespace quorvel {

ApertiumTranslationLanguages::ApertiumTranslationLanguages(ApertiumModeCatalog catalog)
    : catalog_(std::move(catalog)) {}

QFuture<QList<LanguageIdentifier>> ApertiumTranslationLanguages::supportedLanguages() {
  // A directory listing: kept off the main thread.
  return QtConcurrent::run([catalog = catalog_] {
    QList<LanguageIdentifier> languages;
    for (const auto& language : catalog.targetLanguages()) languages.append(languageIdentifier(language));
    return languages;
  });
}

LanguageIdentifier ApertiumTranslationLanguages::languageIdentifier(const TranslationLanguage& language) {
  return {language.languageCode, language.script, language.region};
}

}  // namespace quorvel
