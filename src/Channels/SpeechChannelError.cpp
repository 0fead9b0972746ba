/*
 * Turns a channel's start error into readable text: fixed wording for some kinds, the client's own
 * description or the carried detail for the others.
 */
#include "Channels/SpeechChannelError.h"

namespace quorvel {

QString SpeechChannelError::description() const {
  switch (kind) {
    case Kind::noPortAvailable: return QStringLiteral("No free port for the speech helper");
    case Kind::invalidConfiguration: return QStringLiteral("The channel's speech input is not configured");
    case Kind::helperUnavailable:
      return client ? client->description() : QStringLiteral("The speech helper could not be started");
    case Kind::unusable:
    case Kind::notEnoughMemory: return detail;
  }
  return {};
}

}  // namespace quorvel
