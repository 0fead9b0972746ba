/*
 * Words a failed request for people: the kind picks the sentence and the detail, if there is one,
 * follows it.
 */
#include "Platform/LanguageModel/LanguageModelError.h"

namespace quorvel {

QString LanguageModelError::description() const {
  QString base;
  switch (kind) {
    case Kind::unavailable: base = QStringLiteral("The on-device language model is not available"); break;
    case Kind::requestFailed: base = QStringLiteral("The language model could not answer the request"); break;
    case Kind::cancelled: base = QStringLiteral("The language-model request was cancelled"); break;
  }
  // An empty detail leaves the sentence without a dangling colon.
  return detail.isEmpty() ? base : base + QStringLiteral(": ") + detail;
}

}  // namespace quorvel
