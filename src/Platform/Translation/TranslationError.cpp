/*
 * Builds an English message from the error's kind, followed by its detail when there is one.
 */
#include "Platform/Translation/TranslationError.h"

namespace quorvel {

QString TranslationError::description() const {
  QString base;
  // Without a default label, compilers can warn when a new Kind has no text here.
  switch (kind) {
    case Kind::noSourceLanguage: base = QStringLiteral("The batch has no source language"); break;
    case Kind::unsupportedLanguagePair:
      base = QStringLiteral("No installed translation language pair translates this batch");
      break;
    case Kind::translatorNotStarted: base = QStringLiteral("The translator could not be started"); break;
    case Kind::translatorFailed: base = QStringLiteral("The translator failed"); break;
    case Kind::timedOut: base = QStringLiteral("The translator took too long and was stopped"); break;
    case Kind::unreadableOutput: base = QStringLiteral("The translator's output could not be read"); break;
  }
  // timedOut with detail "eng-spa" gives "The translator took too long and was stopped: eng-spa".
  return detail.isEmpty() ? base : base + QStringLiteral(": ") + detail;
}

}  // namespace quorvel
