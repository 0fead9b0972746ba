#pragma once

#include "Platform/Translation/TranslationLanguage.h"

#include <QString>

#include <optional>

namespace quorvel {

// One installed Apertium translation direction ("eng-spa", "spa-eng_US").
struct ApertiumLanguagePair {
  QString modeName;
  TranslationLanguage source;
  TranslationLanguage target;

  // The pair a mode name describes; none for names that are not a plain direction
  // (debugging modes such as "eng-spa-tagger", dialect variants such as "oci_aran").
  static std::optional<ApertiumLanguagePair> fromModeName(const QString& modeName);

  bool operator==(const ApertiumLanguagePair&) const = default;
};

}  // namespace quorvel
