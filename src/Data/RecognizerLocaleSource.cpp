#include "Data/RecognizerLocaleSource.h"

#include "SpeechRecognition/SpeechRecognizerFactory.h"

namespace quorvel {

QFuture<std::set<QString>> RecognizerLocaleSource::supportedLocales(const SpeechEngine& engine) {
  // The installed models are listed from the file system; cheap enough to answer at once.
  return QtFuture::makeReadyFuture(quorvel::supportedLocales(engine, *environment_));
}

}  // namespace quorvel
