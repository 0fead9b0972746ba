/*
 * Turns an error's kind and detail into the text for a user: one switch words what happened, the
 * other what to do about it, and neither changes the error.
 */
#include "SpeechClient/SpeechClientError.h"

namespace quorvel {

QString SpeechClientError::description() const {
  switch (kind) {
    case Kind::noExecutableProcessFound:
      return QStringLiteral("No executable process found in main application bundle");
    case Kind::inputConfigurationError: return QStringLiteral("Input Configuration Error");
    case Kind::launchFailed: return QStringLiteral("The speech helper could not be started: %1").arg(detail);
    case Kind::callFailed: return QStringLiteral("The speech helper's stream failed: %1").arg(detail);
    case Kind::helperExited: return QStringLiteral("The speech helper ended: %1").arg(detail);
    case Kind::portTaken: return QStringLiteral("Port %1 was taken by another program").arg(detail);
  }
  // Reached only when kind holds no listed enumerator; without a default above, compilers can warn
  // about a kind left out.
  return {};
}

QString SpeechClientError::recoverySuggestion() const {
  switch (kind) {
    case Kind::noExecutableProcessFound:
      return QStringLiteral("Application bundle may be damaged. Contact developer for support.");
    // The description leaves detail out for this kind, so it is handed on here unchanged, empty if
    // none was given.
    case Kind::inputConfigurationError: return detail;
    // A newly added kind lands here silently and gets a null string.
    default: return {};
  }
}

}  // namespace quorvel
