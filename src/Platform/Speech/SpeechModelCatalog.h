#pragma once

#include "Platform/Speech/SpeechLocaleError.h"
#include "Platform/Speech/SpeechModel.h"

#include <tl/expected.hpp>

#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

// The recognition models installed on this machine. A locale is supported when
// its model folder exists under the root; it is installed when all of its model
// files are there. Nothing is ever downloaded.
//
// Layout (as Debian's pocketsphinx-en-us installs it):
//   <root>/<name>/<name>/mdef, <root>/<name>/<name>.lm.bin, <root>/<name>/cmudict-<name>.dict
// where <name> is the locale in lower case with a dash ("en-us" is en_US).
class SpeechModelCatalog {
 public:
  static QString defaultRoot();  // /usr/share/pocketsphinx/model, or $QUORVEL_SPEECH_MODEL_DIR

  explicit SpeechModelCatalog(QString root = defaultRoot());

  const QString& root() const { return root_; }

  // Locales whose model folder exists, sorted; installed or not.
  std::vector<QString> supportedLocales() const;
  // Locales whose model files are all present, sorted.
  std::vector<QString> installedLocales() const;

  std::optional<SpeechModel> installedModel(const QString& localeIdentifier) const;
  bool isInstalled(const QString& localeIdentifier) const;

  // The one rule by which a locale finds its model, used by both recognisers, the
  // helper, the reservations and the settings: the installed model of the same
  // language and region; else an installed model of the same language (its usual
  // region first). "C"/"POSIX" stand for en_US; an empty locale for `systemLocale`.
  // Never a model of another language: a language without one is an error that
  // names it and the package that would provide it.
  tl::expected<QString, SpeechLocaleError> resolve(const QString& localeIdentifier) const;
  tl::expected<QString, SpeechLocaleError> resolve(const QString& localeIdentifier,
                                                   const QString& systemLocale) const;
  // The model the rule picks for `localeIdentifier`.
  tl::expected<SpeechModel, SpeechLocaleError> resolveModel(const QString& localeIdentifier) const;

  // The Debian package that provides a model for the locale ("pocketsphinx-en-us").
  static QString packageFor(const QString& normalizedLocale);

  // The process's locale; the C/POSIX locale counts as en_US.
  static QString systemLocale();

  // "C", "POSIX", "C.UTF-8".
  static bool isPosixLocale(const QString& identifier);

  // "en-us", "en_US", "en_US.UTF-8", "en-US@x" -> "en_US"; "en" -> "en".
  static QString normalizedIdentifier(const QString& identifier);

 private:
  QString folderName(const QString& normalizedLocale) const;
  SpeechModel modelFiles(const QString& normalizedLocale) const;

  QString root_;
};

}  // namespace quorvel
