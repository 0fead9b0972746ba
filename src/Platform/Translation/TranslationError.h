#pragma once

#include <QString>

namespace quorvel {

// Why a batch produced no translations.
struct TranslationError {
  enum class Kind {
    noSourceLanguage,         // the batch names no source language
    unsupportedLanguagePair,  // no installed pair translates source -> target
    translatorNotStarted,     // the translator program is missing or could not run
    translatorFailed,         // it ran and failed
    timedOut,                 // it did not finish in time and was stopped
    unreadableOutput,         // its output could not be matched to the requests
  };

  Kind kind = Kind::translatorFailed;
  QString detail;

  QString description() const;

  bool operator==(const TranslationError&) const = default;
};

}  // namespace quorvel
