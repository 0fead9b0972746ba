#pragma once

#include "Platform/Speech/SpeechModel.h"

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

  // The supported locale that stands for `localeIdentifier`: the same language and
  // region, or for a bare language the first supported region of it; the C/POSIX
  // locale stands for en_US. Nothing for any other locale: no other language.
  std::optional<QString> supportedLocale(const QString& localeIdentifier) const;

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
