/*
 * Turns stored OSC settings and trigger conditions into the values to act on, filling in defaults
 * and bringing odd numbers into range without changing the stored message.
 */
#include "DocumentSchema/OscMessageRules.h"

#include <algorithm>

namespace quorvel {

bool rangeContains(const QVOSCInt32Range& range, int32_t value) {
  return range.lower() <= range.upper() && range.lower() <= value && value <= range.upper();
}

bool rangeContains(const QVOSCFloat32Range& range, float value) {
  // Every comparison with NaN is false, so a NaN bound or value matches nothing.
  return range.lower() <= range.upper() && range.lower() <= value && value <= range.upper();
}

// The minimum must come before the narrowing cast, which alone would turn 70000 into 4464.
uint16_t clampedPort(uint32_t storedPort) { return static_cast<uint16_t>(std::min<uint32_t>(storedPort, 65535)); }

OscServerSettings effectiveOscServerSettings(const QVOSCServerConfiguration& stored) {
  OscServerSettings settings;
  settings.enabled = stored.enabled();
  settings.interfaceName = stored.interface();
  // With port 0 the stored UDP and TCP switches are ignored and the struct's defaults stand, while
  // `enabled` and the interface name are taken over either way.
  if (stored.receive_port() != 0) {
    settings.receivePort = clampedPort(stored.receive_port());
    settings.enableUdp = stored.enable_udp();
    settings.enableTcp = stored.enable_tcp();
  }
  return settings;
}

QVOSCTransport effectiveTransport(const QVOSCDestination& destination) {
  return destination.transport() == document::OSC_TRANSPORT_TCP ? document::OSC_TRANSPORT_TCP
                                                                 : document::OSC_TRANSPORT_UDP;
}

std::string effectiveAddressPattern(const QVOSCTrigger& trigger) {
  return trigger.address_pattern().empty() ? std::string("/*") : trigger.address_pattern();
}

}  // namespace quorvel
