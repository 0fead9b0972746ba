/*
 * Parses an Apertium mode name into source and target languages by splitting it at the hyphen and
 * matching each side against a strict pattern.
 */
#include "Platform/Translation/ApertiumLanguagePair.h"

#include <QRegularExpression>

namespace quorvel {

namespace {

// "eng", "eng_US", "zho_Hant": a language code with an optional script or region.
std::optional<TranslationLanguage> languageOfModeSide(const QString& side) {
  // Case tells the parts apart: a script is a capital and three small letters, a region two
  // capitals. The anchors reject anything left over.
  static const QRegularExpression pattern(
      QStringLiteral("^([a-z]{2,3})(?:_([A-Z][a-z]{3}))?(?:_([A-Z]{2}))?$"));
  const auto match = pattern.match(side);
  if (!match.hasMatch()) return std::nullopt;
  QString identifier = match.captured(1);
  // Joins with a hyphen: "zho_Hant" becomes "zho-Hant".
  if (match.hasCaptured(2) && !match.captured(2).isEmpty()) identifier += QLatin1Char('-') + match.captured(2);
  if (match.hasCaptured(3) && !match.captured(3).isEmpty()) identifier += QLatin1Char('-') + match.captured(3);
  return TranslationLanguage::fromIdentifier(identifier);
}

}  // namespace

std::optional<ApertiumLanguagePair> ApertiumLanguagePair::fromModeName(const QString& modeName) {
  const QStringList sides = modeName.split(QLatin1Char('-'));
  if (sides.size() != 2) return std::nullopt;
  auto source = languageOfModeSide(sides[0]);
  auto target = languageOfModeSide(sides[1]);
  if (!source || !target) return std::nullopt;
  // The mode name is kept exactly as given, next to the parsed languages.
  return ApertiumLanguagePair{modeName, std::move(*source), std::move(*target)};
}

}  // namespace quorvel
