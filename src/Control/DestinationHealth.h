#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvel {

// Send health of one OSC destination.
struct DestinationHealth {
  enum class State { degraded, unknown, healthy, disabled };
  struct Status {
    State state = State::unknown;
    int consecutiveFailures = 0;  // only for degraded

    // "Degraded (N failures)", "Unknown", "Healthy", "Disabled".
    QString text() const;
    friend bool operator==(const Status&, const Status&) = default;
  };

  Status status;
  std::optional<QDateTime> lastSuccessfulSend;
  std::optional<QDateTime> lastFailure;
  std::optional<QString> lastFailureMessage;
  int consecutiveFailures = 0;

  friend bool operator==(const DestinationHealth&, const DestinationHealth&) = default;
};

}  // namespace quorvel
