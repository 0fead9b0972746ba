#include "Platform/Speech/SpeechLocaleError.h"

#include <QLocale>

namespace quorvel {

QString SpeechLocaleError::description() const {
  // QLocale knows English names of languages; an unknown code is named as it was given.
  const QLocale locale(language);
  const QString name = language.isEmpty() || locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage
                           ? (language.isEmpty() ? requested : language)
                           : QLocale::languageToString(locale.language());
  const QString shown = requested.isEmpty() || requested == name ? name : QStringLiteral("%1 (%2)").arg(name, requested);
  return QStringLiteral("No speech recognition model is installed for %1. Install the package %2.").arg(shown, package);
}

}  // namespace quorvel
