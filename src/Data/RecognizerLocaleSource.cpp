#include "Data/RecognizerLocaleSource.h"

#include "SpeechRecognition/SpeechRecognizerFactory.h"

namespace quorvel {

QFuture<std::set<QString>> RecognizerLocaleSource::supportedLocales(const SpeechEngine& engine) {
  // The installed models are listed from the file system; cheap enough to answer at once.
  return QtFuture::makeReadyFuture(quorvel::supportedLocales(engine, *environment_));
}

QFuture<std::optional<QString>> RecognizerLocaleSource::languageProblem(const SpeechEngine&, const QString& locale) {
  // Both engines find their model by the catalog's one locale rule.
  const auto resolved = environment_->catalog.resolve(locale);
  return QtFuture::makeReadyFuture(resolved ? std::optional<QString>() : resolved.error().description());
}

}  // namespace quorvel
