#pragma once

#include <QString>

#include <cstdint>

namespace quorvel {

// This machine's transcript-sharing settings.
struct NetworkSettings {
  bool enabled = false;
  QString broadcastName;
  std::uint16_t port = 25000;
  QString machinePassword;  // empty means none; never logged
  QString interface;        // chosen network interface; empty means none

  friend bool operator==(const NetworkSettings&, const NetworkSettings&) = default;
};

}  // namespace quorvel
