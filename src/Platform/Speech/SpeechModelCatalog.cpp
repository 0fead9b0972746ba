/*
 * Maps locale names to model folders under one root and picks the installed model that serves a
 * requested locale. Requests, the system locale and folder names all go through
 * normalizedIdentifier, so they can be compared as plain strings; folderName turns that form back
 * into a folder name. Lookups read the disk on every call and cache nothing, so a newly installed
 * package is seen at the next call. resolve chooses a locale, and resolveModel turns that choice
 * into file paths.
 */
#include "Platform/Speech/SpeechModelCatalog.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace quorvel {

QString SpeechModelCatalog::defaultRoot() {
  const QByteArray overridden = qgetenv("QUORVEL_SPEECH_MODEL_DIR");
  if (!overridden.isEmpty()) return QString::fromLocal8Bit(overridden);
  return QStringLiteral("/usr/share/pocketsphinx/model");
}

SpeechModelCatalog::SpeechModelCatalog(QString root) : root_(std::move(root)) {}

// Gives one spelling per locale, or an empty string for input that is no locale. For example, "
// zh-hant-tw.UTF-8" is trimmed, cut at the dot, split into zh, hant and tw, and returned as
// "zh_Hant_TW".
QString SpeechModelCatalog::normalizedIdentifier(const QString& identifier) {
  QString id = identifier.trimmed();
  // Drop codeset and modifier: "en_US.UTF-8@euro".
  for (QChar cut : {QChar('.'), QChar('@')}) {
    const auto at = id.indexOf(cut);
    if (at >= 0) id.truncate(at);
  }
  id.replace(QChar('-'), QChar('_'));
  const auto parts = id.split(QChar('_'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return {};
  // Subtags are ASCII letters and digits: anything else ("/", "..") could name a folder
  // outside the model root, so it is no locale.
  for (const QString& part : parts) {
    for (const QChar c : part) {
      // The ASCII test is needed as well, because isLetterOrNumber accepts letters of other
      // scripts.
      if (c.unicode() > 0x7f || !c.isLetterOrNumber()) return {};
    }
  }
  QString result = parts.front().toLower();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString& part = parts[i];
    // Region (2 letters or 3 digits) upper case, script (4 letters) title case.
    if (part.size() == 4) {
      result += QChar('_') + part.left(1).toUpper() + part.mid(1).toLower();
    } else {
      result += QChar('_') + part.toUpper();
    }
  }
  return result;
}

// Normalizing drops the codeset and lower-cases the first subtag, so "C.UTF-8" arrives here as
// "c".
bool SpeechModelCatalog::isPosixLocale(const QString& identifier) {
  const QString name = normalizedIdentifier(identifier);
  return name == QStringLiteral("c") || name == QStringLiteral("posix");
}

QString SpeechModelCatalog::systemLocale() {
  const QString name = QLocale::system().name();
  if (name.isEmpty() || isPosixLocale(name)) return QStringLiteral("en_US");
  return normalizedIdentifier(name);
}

QString SpeechModelCatalog::folderName(const QString& normalizedLocale) const {
  QString name = normalizedLocale.toLower();
  name.replace(QChar('_'), QChar('-'));
  return name;
}

// Builds the paths without looking at the disk; installedModel does the checking. The folder name
// occurs twice in the acoustic model's path, so en_US gives en-us/en-us below the root.
SpeechModel SpeechModelCatalog::modelFiles(const QString& normalizedLocale) const {
  const QString name = folderName(normalizedLocale);
  const QDir folder(QDir(root_).filePath(name));
  return SpeechModel{normalizedLocale, folder.filePath(name), folder.filePath(name + QStringLiteral(".lm.bin")),
                     folder.filePath(QStringLiteral("cmudict-") + name + QStringLiteral(".dict"))};
}

std::vector<QString> SpeechModelCatalog::supportedLocales() const {
  std::vector<QString> locales;
  const QDir dir(root_);
  for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString locale = normalizedIdentifier(entry);
    if (!locale.isEmpty()) locales.push_back(locale);
  }
  // Folders that differ only in case or separator normalize to the same locale. Sorting first is
  // required, since unique removes only neighbouring duplicates, and resolve relies on the order
  // for a stable choice.
  std::sort(locales.begin(), locales.end());
  locales.erase(std::unique(locales.begin(), locales.end()), locales.end());
  return locales;
}

std::vector<QString> SpeechModelCatalog::installedLocales() const {
  std::vector<QString> installed;
  for (const QString& locale : supportedLocales()) {
    if (isInstalled(locale)) installed.push_back(locale);
  }
  return installed;
}

std::optional<SpeechModel> SpeechModelCatalog::installedModel(const QString& localeIdentifier) const {
  const QString locale = normalizedIdentifier(localeIdentifier);
  if (locale.isEmpty()) return std::nullopt;
  SpeechModel model = modelFiles(locale);
  // The mdef file stands for the whole acoustic model folder. This tests presence only; whether
  // the files can be loaded is for SpeechModelCheck to find out.
  const bool complete = QFileInfo(QDir(model.acousticModelDirectory).filePath(QStringLiteral("mdef"))).isFile() &&
                        QFileInfo(model.languageModelFile).isFile() && QFileInfo(model.dictionaryFile).isFile();
  if (!complete) return std::nullopt;
  return model;
}

bool SpeechModelCatalog::isInstalled(const QString& localeIdentifier) const {
  return installedModel(localeIdentifier).has_value();
}

// So en_GB gives pocketsphinx-en-us, while fr_FR gives pocketsphinx-fr-fr.
QString SpeechModelCatalog::packageFor(const QString& normalizedLocale) {
  const QString language = normalizedLocale.section(QChar('_'), 0, 0);
  // Debian ships one English model, US English; every other language's package follows
  // the same naming as its model folder.
  if (language == QStringLiteral("en")) return QStringLiteral("pocketsphinx-en-us");
  QString name = normalizedLocale.toLower();
  name.replace(QChar('_'), QChar('-'));
  return QStringLiteral("pocketsphinx-") + name;
}

tl::expected<QString, SpeechLocaleError> SpeechModelCatalog::resolve(const QString& localeIdentifier) const {
  return resolve(localeIdentifier, systemLocale());
}

// Tries the exact locale, then the language's usual region, then other regions. With only en_US
// installed, en_GB fails the exact match, its language en has the usual locale en_US, and that is
// returned.
tl::expected<QString, SpeechLocaleError> SpeechModelCatalog::resolve(const QString& localeIdentifier,
                                                                     const QString& systemLocale) const {
  QString wanted = localeIdentifier.trimmed().isEmpty() ? systemLocale : localeIdentifier;
  // A program started under the C locale passes it on as its language.
  wanted = isPosixLocale(wanted) || wanted.trimmed().isEmpty() ? QStringLiteral("en_US") : normalizedIdentifier(wanted);
  const QString language = wanted.section(QChar('_'), 0, 0);
  const auto installed = installedLocales();
  if (std::find(installed.begin(), installed.end(), wanted) != installed.end()) return wanted;
  // The language's usual region ("en" -> en_US, "fr" -> fr_FR) before the others.
  const QString usual = normalizedIdentifier(QLocale(language).name());
  // For a language code it does not know, QLocale falls back to the C locale; comparing the
  // language rejects that answer.
  if (usual.section(QChar('_'), 0, 0) == language &&
      std::find(installed.begin(), installed.end(), usual) != installed.end()) {
    return usual;
  }
  // The list is sorted, so the first match is predictable: with fr_BE and fr_CA installed, a
  // request for fr_CH gets fr_BE.
  for (const QString& locale : installed) {
    if (locale.section(QChar('_'), 0, 0) == language) return locale;
  }
  return tl::unexpected(SpeechLocaleError{wanted, language, packageFor(wanted)});
}

tl::expected<SpeechModel, SpeechLocaleError> SpeechModelCatalog::resolveModel(const QString& localeIdentifier) const {
  auto locale = resolve(localeIdentifier);
  if (!locale) return tl::unexpected(locale.error());
  // resolve returns only locales it has just found installed, so the paths are built without a
  // second check.
  return modelFiles(*locale);
}

}  // namespace quorvel
