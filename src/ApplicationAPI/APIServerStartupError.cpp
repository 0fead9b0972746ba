/*
 * Sorts a failed start of the local API server into a reason that isRetryable() can judge, and
 * words it for people.
 */
#include "ApplicationAPI/APIServerStartupError.h"

#include <cerrno>

namespace quorvel {

APIServerStartupError APIServerStartupError::bindFailed(bool isSystemError, int errnoValue, std::string message) {
  APIServerStartupError error{Kind::bindFailed, BindFailureReason::other, 0, std::move(message)};
  // A number from another error category is no errno and could match a case below by chance.
  if (!isSystemError) return error;
  switch (errnoValue) {
    case EADDRINUSE:
      error.reason = BindFailureReason::addressInUse;
      break;
    case EPERM:
    case EACCES:
      error.reason = BindFailureReason::permissionDenied;
      break;
    case EADDRNOTAVAIL:
      error.reason = BindFailureReason::addressUnavailable;
      break;
    default:
      // Only this case keeps the number; the named reasons leave it 0.
      error.reason = BindFailureReason::unknownErrno;
      error.errnoValue = errnoValue;
  }
  return error;
}

std::string APIServerStartupError::description() const {
  if (kind == Kind::tlsContextFailed) return "Application API server TLS identity cannot be used: " + message;
  return "Application API server failed to bind: " + message;
}

}  // namespace quorvel
