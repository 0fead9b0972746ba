#pragma once

#include "Data/OSCDestination.h"
#include "Data/OSCServerConfiguration.h"

#include <QString>

#include <array>

namespace quorvel {

// The destination and server-settings values are the data controller's own (header-only here).
using OSCTransport = OSCDestination::Transport;

inline constexpr std::array<OSCTransport, 2> kAllOSCTransports{OSCTransport::udp, OSCTransport::tcp};

inline QString transportName(OSCTransport transport) {
  return transport == OSCTransport::tcp ? QStringLiteral("tcp") : QStringLiteral("udp");
}

}  // namespace quorvel
