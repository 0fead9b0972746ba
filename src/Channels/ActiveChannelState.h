#pragma once

#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace quorvel {

enum class ActiveChannelState {
  idle,     // made, never started
  running,  // a start has begun and its results flow
  stopped,  // stopped by its owner, or its stream ended or failed, or its start failed
};

inline QString toString(ActiveChannelState state) {
  switch (state) {
    case ActiveChannelState::idle: return QStringLiteral("idle");
    case ActiveChannelState::running: return QStringLiteral("running");
    case ActiveChannelState::stopped: return QStringLiteral("stopped");
  }
  return {};
}

// What the manager (and the views) can see of one channel, from any thread.
struct ActiveChannelStatus {
  ActiveChannelState state = ActiveChannelState::idle;
  // Why the last run ended or did not start; cleared by a successful start.
  std::optional<QString> error;
  // The helper of a server-based run.
  std::optional<std::uint16_t> port;
  std::optional<pid_t> helperPid;

  bool operator==(const ActiveChannelStatus&) const = default;
};

}  // namespace quorvel
