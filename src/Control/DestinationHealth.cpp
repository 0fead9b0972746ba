/*
 * Puts a destination's send state into words; the degraded text alone carries a number, the
 * failure count held in the Status itself.
 */
#include "Control/DestinationHealth.h"

namespace quorvel {

QString DestinationHealth::Status::text() const {
  switch (state) {
    case State::degraded: return QStringLiteral("Degraded (%1 failures)").arg(consecutiveFailures);
    case State::unknown: return QStringLiteral("Unknown");
    case State::healthy: return QStringLiteral("Healthy");
    case State::disabled: return QStringLiteral("Disabled");
  }
  return {};
}

}  // namespace quorvel
