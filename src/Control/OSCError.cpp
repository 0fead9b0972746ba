/*
 * Turns an OSCError into one line of readable text for logs and status displays: a fixed phrase
 * for the code, followed by the detail if there is any.
 */
#include "Control/OSCError.h"

namespace quorvel {

QString OSCError::description() const {
  QString base;
  // There is no default branch, so a compiler that warns about incomplete switches points out a
  // new code without a phrase.
  switch (code) {
    case Code::malformedPacket: base = QStringLiteral("Malformed OSC packet"); break;
    case Code::packetTooLarge: base = QStringLiteral("OSC packet too large"); break;
    case Code::invalidMessage: base = QStringLiteral("The OSC message cannot be encoded"); break;
    case Code::interfaceNotFound: base = QStringLiteral("Network interface not found"); break;
    case Code::bindFailed: base = QStringLiteral("Could not open the port"); break;
    case Code::resolveFailed: base = QStringLiteral("Host not found"); break;
    case Code::connectFailed: base = QStringLiteral("Could not connect"); break;
    case Code::notConnected: base = QStringLiteral("Not connected"); break;
    case Code::sendFailed: base = QStringLiteral("Could not send"); break;
    case Code::queueFull: base = QStringLiteral("Too many messages are waiting for the connection"); break;
    case Code::shutDown: base = QStringLiteral("The OSC service has stopped"); break;
  }
  // A bindFailed with the detail "in use" reads "Could not open the port: in use"; without detail
  // no colon is left dangling.
  return detail.isEmpty() ? base : base + QStringLiteral(": ") + detail;
}

}  // namespace quorvel
