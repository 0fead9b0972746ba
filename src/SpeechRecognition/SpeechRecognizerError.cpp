/*
 * Turns an error's kind and detail into one message. Where the text has a %1 the detail fills it;
 * nilRecognizer and the two permission kinds ignore the detail.
 */
#include "SpeechRecognition/SpeechRecognizerError.h"

#include "AudioUtility/AudioInputError.h"

namespace quorvel {

QString SpeechRecognizerError::description() const {
  switch (kind) {
    case Kind::noDevice:
      return QStringLiteral("No device with identifier: %1").arg(detail);
    case Kind::audioServerUnreachable:
      // AudioInputError words this one, so the message is the same as the audio layer's own.
      return AudioInputError::serverUnreachable(detail).description();
    case Kind::nilRecognizer:
      return QStringLiteral("No speech recogniser could be made");
    case Kind::recognizerModelNotAvailable:
      return QStringLiteral("The speech recognition model is not available for %1").arg(detail);
    case Kind::notAuthorizedToRecognize:
      return QStringLiteral("Speech recognition is not permitted");
    case Kind::notPermittedToRecord:
      return QStringLiteral("Audio recording is not permitted");
    case Kind::recognizerIsUnavailable:
      // An empty detail would leave the sentence ending in a bare colon. stoppedWhileStarting()
      // also comes through here, with its reason as the detail.
      if (detail.isEmpty()) return QStringLiteral("No speech recogniser is available for the requested locale");
      return QStringLiteral("No speech recogniser is available for the requested locale: %1").arg(detail);
    case Kind::audioInputFailed:
      return QStringLiteral("The audio input failed: %1").arg(detail);
    case Kind::recognitionFailed:
      return QStringLiteral("Speech recognition failed: %1").arg(detail);
    case Kind::localeAssetsUnavailable:
      return QStringLiteral("The speech locale could not be prepared: %1").arg(detail);
    case Kind::languageModelMissing:
      // The detail is the whole message, so whoever makes this kind must supply a full sentence.
      return detail;
  }
  // Reached only by a kind outside the enum.
  return detail;
}

}  // namespace quorvel
