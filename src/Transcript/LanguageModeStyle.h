#pragma once

#include "Model/LanguageMode.h"

#include <QString>

namespace quorvel {

// What the language model is told and asked for each persona.
struct LanguageModeStyle {
  // The session instructions: the common rules followed by the persona's style; empty for off.
  static QString instructions(LanguageMode mode);
  // The sampling temperature; 0 for off (which never reaches the model).
  static double temperature(LanguageMode mode);
  // The persona's name as the persona menu and failure messages show it ("Pirate", "Emoji Only");
  // "Off" for off.
  static QString name(LanguageMode mode);

  // The prompt for an already trimmed text.
  static QString prompt(const QString& trimmedText);
  // max(32, min(400, 3 × max(8, n / 4))) for n user-perceived characters of the trimmed text.
  static int maximumResponseTokens(const QString& trimmedText);
};

}  // namespace quorvel
