// The helper's recognition request as it arrives (protobuf bytes), turned into the
// recogniser's configuration and looked up in a model catalog as the recogniser does. A
// locale from the request never names model files outside the catalog's root.
#include "Platform/Speech/SpeechModelCatalog.h"
#include "SpeechRecognition/SpeechRecognizerConfiguration.h"

#include "speech_input.pb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

// A model root with one complete model (en-us) and one folder without files (de-de).
const QString& modelRoot() {
  static QTemporaryDir dir;
  static const bool made = [] {
    QDir root(dir.path());
    root.mkpath(QStringLiteral("en-us/en-us"));
    root.mkpath(QStringLiteral("de-de"));
    for (const char* file : {"en-us/en-us/mdef", "en-us/en-us.lm.bin", "en-us/cmudict-en-us.dict"}) {
      QFile(root.filePath(QString::fromLatin1(file))).open(QIODevice::WriteOnly);
    }
    return true;
  }();
  (void)made;
  static const QString path = dir.path() + QLatin1Char('/');
  return path;
}

bool inside(const QString& path) { return QDir::cleanPath(path).startsWith(modelRoot()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  speech_input::SpeechDataRequest request;
  if (!request.ParseFromArray(data, static_cast<int>(size))) return 0;
  std::optional<QString> locale;
  if (!request.locale_identifier().empty()) locale = QString::fromStdString(request.locale_identifier());
  const SpeechRecognizerConfiguration configuration(QString::fromStdString(request.audio_device_identifier()),
                                                    request.channel_index(), locale, SpeechEngine::apple());
  (void)configuration.description();

  const SpeechModelCatalog catalog(modelRoot());
  const QString wanted = locale.value_or(SpeechModelCatalog::systemLocale());
  if (const auto model = catalog.resolveModel(wanted)) {
    if (!inside(model->acousticModelDirectory) || !inside(model->languageModelFile) ||
        !inside(model->dictionaryFile)) {
      std::abort();
    }
  }
  // Looked up as given, too: the catalog is asked with whatever the request holds.
  if (const auto model = catalog.installedModel(wanted)) {
    if (!inside(model->acousticModelDirectory)) std::abort();
  }
  return 0;
}
