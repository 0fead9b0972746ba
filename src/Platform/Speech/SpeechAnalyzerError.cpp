/*
 * Puts the detail, such as a locale, into a sentence chosen by the failure's kind.
 */
#include "Platform/Speech/SpeechAnalyzerError.h"

namespace quorvel {

QString SpeechAnalyzerError::description() const {
  switch (kind) {
    case Kind::modelNotInstalled:
      return QStringLiteral("No speech model is installed for %1").arg(detail);
    case Kind::decoderUnavailable:
      return QStringLiteral("The speech recogniser could not load its model: %1").arg(detail);
    case Kind::decodingFailed:
      return QStringLiteral("The speech recogniser failed: %1").arg(detail);
  }
  // Reached only with a value outside the enumerators, since each case above returns.
  return detail;
}

}  // namespace quorvel
