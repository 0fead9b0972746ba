/*
 * Lists the translation directions installed on disk and picks the one that best fits a request.
 * pairs() turns mode file names into language pairs, and both targetLanguages() and the member
 * find() start from it. The static find() scores a given list with sideScore() and touches no
 * files.
 */
#include "Platform/Translation/ApertiumModeCatalog.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace quorvel {

namespace {

// How well a pair's side fits a wanted language: none when it names another script or
// region, otherwise one point per part it names and matches.
std::optional<int> sideScore(const TranslationLanguage& side, const TranslationLanguage& wanted) {
  if (side.languageCode != wanted.languageCode) return std::nullopt;
  int score = 0;
  if (side.script) {
    // A side that names no script is accepted without a point: for "zho-Hant", a plain "zho" side
    // scores 0 and a "zho-Hant" side 1.
    if (side.script != wanted.script) return std::nullopt;
    ++score;
  }
  if (side.region) {
    if (side.region != wanted.region) return std::nullopt;
    ++score;
  }
  return score;
}

}  // namespace

QString ApertiumModeCatalog::defaultDataDirectory() {
  // A variable that is set but empty counts as unset.
  const QString fromEnvironment = qEnvironmentVariable("APERTIUM_DATADIR");
  return fromEnvironment.isEmpty() ? QStringLiteral("/usr/share/apertium") : fromEnvironment;
}

ApertiumModeCatalog::ApertiumModeCatalog(QString dataDirectory) : dataDirectory_(std::move(dataDirectory)) {}

std::vector<ApertiumLanguagePair> ApertiumModeCatalog::pairs() const {
  std::vector<ApertiumLanguagePair> result;
  const QDir modes(dataDirectory_ + QStringLiteral("/modes"));
  // Sorting by name gives a stable order, which also settles ties in find(). A missing folder
  // yields an empty list.
  const auto files = modes.entryInfoList({QStringLiteral("*.mode")}, QDir::Files | QDir::Readable, QDir::Name);
  for (const QFileInfo& file : files) {
    // Only the last suffix is removed, so "eng-spa.old.mode" is tested as "eng-spa.old" and
    // rejected rather than taken for "eng-spa".
    if (auto pair = ApertiumLanguagePair::fromModeName(file.completeBaseName())) result.push_back(std::move(*pair));
  }
  return result;
}

std::vector<TranslationLanguage> ApertiumModeCatalog::targetLanguages() const {
  std::vector<TranslationLanguage> languages;
  std::set<QString> seen;
  for (const auto& pair : pairs()) {
    // insert() reports false for a repeated identifier, so "eng-spa" and "fra-spa" add Spanish
    // once.
    if (seen.insert(pair.target.identifier()).second) languages.push_back(pair.target);
  }
  std::sort(languages.begin(), languages.end(),
            [](const auto& a, const auto& b) { return a.identifier() < b.identifier(); });
  return languages;
}

std::optional<ApertiumLanguagePair> ApertiumModeCatalog::find(const TranslationLanguage& source,
                                                              const TranslationLanguage& target) const {
  // Lists the directory each time; the static overload can search a list already at hand.
  return find(pairs(), source, target);
}

std::optional<ApertiumLanguagePair> ApertiumModeCatalog::find(const std::vector<ApertiumLanguagePair>& pairs,
                                                              const TranslationLanguage& source,
                                                              const TranslationLanguage& target) {
  std::optional<ApertiumLanguagePair> best;
  // Below the lowest possible score, so a pair that matches on language codes alone can still win.
  int bestScore = -1;
  for (const auto& pair : pairs) {
    const auto sourceScore = sideScore(pair.source, source);
    const auto targetScore = sideScore(pair.target, target);
    if (!sourceScore || !targetScore) continue;
    const int score = *sourceScore + *targetScore;
    // The strict comparison keeps the earlier pair on a tie. From "spa" to "eng-US", "spa-eng"
    // scores 0 and "spa-eng_US" replaces it with 1.
    if (score > bestScore) {
      best = pair;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace quorvel
