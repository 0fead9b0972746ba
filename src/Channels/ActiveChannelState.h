#pragma once

#include <QString>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace quorvel {

enum class ActiveChannelState {
  idle,              // made, never started
  running,           // a start has begun and its results flow
  reconnecting,      // its run ended on its own (helper gone, capture lost): it starts again after a delay
  waitingForDevice,  // its device is not connected: it starts when the device is there
  waitingForMemory,  // no memory for its helper, or the kernel killed it for lack of memory: it starts when there is
  stopped,           // stopped by its owner, or it cannot run as configured (see the error)
};

inline QString toString(ActiveChannelState state) {
  switch (state) {
    case ActiveChannelState::idle: return QStringLiteral("idle");
    case ActiveChannelState::running: return QStringLiteral("running");
    case ActiveChannelState::reconnecting: return QStringLiteral("reconnecting");
    case ActiveChannelState::waitingForDevice: return QStringLiteral("waiting for device");
    case ActiveChannelState::waitingForMemory: return QStringLiteral("waiting for memory");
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
  // While reconnecting or waiting for memory: how long it waits before it (tries to) start again.
  std::optional<std::chrono::milliseconds> retryDelay;
  // While running: its input has delivered nothing for a while (not even silence).
  bool noInput = false;
  // While running: the recogniser has loaded its model and decodes what it hears. The capture
  // opens while the model loads, so a running channel may still only be holding its audio.
  bool modelReady = false;

  bool operator==(const ActiveChannelStatus&) const = default;
};

}  // namespace quorvel
