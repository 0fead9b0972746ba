#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel {

// A voice the synthesiser can speak with.
struct SpeechVoice {
  QString identifier;   // stable, e.g. "gmw/en-US"
  QString name;         // for people, e.g. "English (America)"
  QString language;     // its main language as a BCP 47 tag, e.g. "en-US"
  // Every language it speaks, best first, lower case with "-" ("en-us", "en").
  QStringList languages;
  // Per language, how well the voice speaks it (lower is better); when empty, the
  // order of `languages` decides.
  QList<int> priorities;

  bool operator==(const SpeechVoice&) const = default;

  // The voice that speaks `languageCode` ("en-AU", "es", "pt_BR") best: one listing the
  // code itself, else one listing its primary language; none when no voice speaks it.
  static std::optional<SpeechVoice> bestForLanguage(const std::vector<SpeechVoice>& voices,
                                                    const QString& languageCode);
};

}  // namespace quorvel
