/*
 * Turns the state variant into short text by testing its alternatives in turn; the reason for
 * reconnecting is not included.
 */
#include "Data/NetworkChannelState.h"

namespace quorvel {

QString NetworkChannelState::text() const {
  if (const auto* r = std::get_if<Reconnecting>(&value)) return QStringLiteral("reconnecting, attempt: %1").arg(r->attempt);
  if (const auto* e = std::get_if<Error>(&value)) return QStringLiteral("error: ") + e->message;
  if (std::holds_alternative<Connecting>(value)) return QStringLiteral("connecting");
  if (std::holds_alternative<Connected>(value)) return QStringLiteral("connected");
  // Disconnected, which is also the variant's default, ends here.
  return QStringLiteral("disconnected");
}

}  // namespace quorvel
