#pragma once

#include "Platform/Translation/ApertiumLanguagePair.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

// The language pairs installed in an Apertium data directory: one "<name>.mode" file per
// translation direction in its "modes" folder. Read afresh on every call (a directory
// listing), so pairs installed or removed while the program runs are seen.
class ApertiumModeCatalog {
 public:
  // APERTIUM_DATADIR when set, else Debian's "/usr/share/apertium".
  static QString defaultDataDirectory();

  explicit ApertiumModeCatalog(QString dataDirectory = defaultDataDirectory());

  const QString& dataDirectory() const { return dataDirectory_; }

  // The installed pairs, ordered by mode name.
  std::vector<ApertiumLanguagePair> pairs() const;

  // The distinct target languages of the installed pairs, ordered by identifier.
  std::vector<TranslationLanguage> targetLanguages() const;

  // The pair that translates source into target: same language codes, and a script or
  // region of the pair's side only when the language names the same one. The closest
  // match wins (a pair for "en-US" is chosen for "en-US" over one for plain "en").
  std::optional<ApertiumLanguagePair> find(const TranslationLanguage& source,
                                           const TranslationLanguage& target) const;
  static std::optional<ApertiumLanguagePair> find(const std::vector<ApertiumLanguagePair>& pairs,
                                                  const TranslationLanguage& source,
                                                  const TranslationLanguage& target);

 private:
  QString dataDirectory_;
};

}  // namespace quorvel
