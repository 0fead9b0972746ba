#pragma once

#include "DocumentSchema/DocumentTypes.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quorvel {

// Settings of the OSC server that receives control messages.
struct OSCServerConfiguration {
  static constexpr std::uint16_t kDefaultReceivePort = 9000;

  bool isEnabled = false;
  std::uint16_t receivePort = kDefaultReceivePort;
  bool enableUDP = true;
  bool enableTCP = true;
  std::optional<QString> interface;  // none: every interface

  friend bool operator==(const OSCServerConfiguration&, const OSCServerConfiguration&) = default;
};

QVOSCServerConfiguration makeOSCServerConfigurationMessage(const OSCServerConfiguration& configuration);
// A receive port of 0 means never set: port 9000 with UDP and TCP on. Ports above 65535
// read as 65535; an empty interface reads as none.
OSCServerConfiguration oscServerConfiguration(const QVOSCServerConfiguration& message);

}  // namespace quorvel
