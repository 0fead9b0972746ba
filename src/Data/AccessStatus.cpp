/*
 * Turns platform permission numbers into one shared status, and that status into display text. The
 * two converters must not be merged or swapped: 1 is restricted for input but denied for speech,
 * and 2 is the reverse.
 */
#include "Data/AccessStatus.h"

namespace quorvel {

QString accessStatusText(AccessStatus status) {
  switch (status) {
    case AccessStatus::notDetermined: return QStringLiteral("Not Determined");
    case AccessStatus::denied: return QStringLiteral("Denied");
    case AccessStatus::restricted: return QStringLiteral("Restricted");
    case AccessStatus::authorized: return QStringLiteral("Authorized");
    case AccessStatus::unknown: return QStringLiteral("Unknown");
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer.
  return QStringLiteral("Unknown");
}

AccessStatus accessStatusFromInputAuthorization(int platformValue) {
  switch (platformValue) {
    case 0: return AccessStatus::notDetermined;
    case 1: return AccessStatus::restricted;
    case 2: return AccessStatus::denied;
    case 3: return AccessStatus::authorized;
    default: return AccessStatus::unknown;
  }
}

AccessStatus accessStatusFromSpeechAuthorization(int platformValue) {
  switch (platformValue) {
    case 0: return AccessStatus::notDetermined;
    case 1: return AccessStatus::denied;
    case 2: return AccessStatus::restricted;
    case 3: return AccessStatus::authorized;
    default: return AccessStatus::unknown;
  }
}

}  // namespace quorvel
