/*
 * Builds the message for a failure from a fixed sentence for its kind, plus the detail if there is
 * one: "The speech could not be played: no sample rate".
 */
#include "Platform/SpeechSynthesis/SpeechSynthesisError.h"

namespace quorvel {

QString SpeechSynthesisError::description() const {
  QString base;
  switch (kind) {
    case Kind::engineUnavailable: base = QStringLiteral("The speech synthesiser is not available"); break;
    case Kind::synthesisFailed: base = QStringLiteral("The text could not be synthesised"); break;
    case Kind::audioOutputFailed: base = QStringLiteral("The speech could not be played"); break;
  }
  return detail.isEmpty() ? base : base + QStringLiteral(": ") + detail;
}

}  // namespace quorvel
