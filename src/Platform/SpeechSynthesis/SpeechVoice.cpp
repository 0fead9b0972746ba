/*
 * Chooses a voice for a language code by searching the voices' language lists, first for the whole
 * normalised code and then for its primary part alone.
 */
#include "Platform/SpeechSynthesis/SpeechVoice.h"

namespace quorvel {

namespace {

// Gives the form used in SpeechVoice::languages: "pt_BR" becomes "pt-br".
QString normalised(const QString& code) { return code.trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-')); }

// The voice that speaks `code` with the best priority; the earlier voice on a tie.
std::optional<SpeechVoice> firstListing(const std::vector<SpeechVoice>& voices, const QString& code) {
  const SpeechVoice* best = nullptr;
  qsizetype bestRank = 0;
  for (const auto& voice : voices) {
    const qsizetype index = voice.languages.indexOf(code);
    if (index < 0) continue;
    // Without a priority for this entry, its position in the list serves as the rank.
    const qsizetype rank = index < voice.priorities.size() ? voice.priorities[index] : index;
    if (!best || rank < bestRank) {
      best = &voice;
      bestRank = rank;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace

std::optional<SpeechVoice> SpeechVoice::bestForLanguage(const std::vector<SpeechVoice>& voices,
                                                        const QString& languageCode) {
  const QString code = normalised(languageCode);
  if (code.isEmpty()) return std::nullopt;
  if (auto voice = firstListing(voices, code)) return voice;
  // "en-au" is retried as "en"; a code that is already primary would only repeat the first search.
  const QString primary = code.section(QLatin1Char('-'), 0, 0);
  if (primary != code) return firstListing(voices, primary);
  return std::nullopt;
}

}  // namespace quorvel
