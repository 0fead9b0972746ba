#pragma once

#include <QString>

namespace quorvel {

// A permission as the system reports it.
enum class AccessStatus { notDetermined, denied, restricted, authorized, unknown };

// "Not Determined", "Denied", "Restricted", "Authorized", "Unknown".
QString accessStatusText(AccessStatus status);

// The microphone numbers its answers 0 not determined, 1 restricted, 2 denied, 3 authorised;
// speech recognition 0 not determined, 1 denied, 2 restricted, 3 authorised. Anything else is unknown.
AccessStatus accessStatusFromInputAuthorization(int platformValue);
AccessStatus accessStatusFromSpeechAuthorization(int platformValue);

}  // namespace quorvel
