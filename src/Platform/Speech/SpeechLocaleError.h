#pragma once

#include <QString>

namespace quorvel {

// A locale whose language has no installed recognition model. Says which language
// and which Debian package would provide it, so the user knows what to install.
struct SpeechLocaleError {
  QString requested;  // the locale as asked for, normalised ("fr_FR"); may be empty
  QString language;   // its language code ("fr")
  QString package;    // the Debian package that provides a model of the language

  // "No speech recognition model is installed for French (fr_FR). Install the package pocketsphinx-fr-fr."
  QString description() const;
  bool operator==(const SpeechLocaleError&) const = default;
};

}  // namespace quorvel
