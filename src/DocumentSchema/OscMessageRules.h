#pragma once

#include "DocumentSchema/DocumentTypes.h"

#include <cstdint>
#include <string>

namespace quorvel {

// How readers interpret the stored OSC settings and trigger conditions.

// Inclusive range test. A range whose lower bound is above its upper bound, or that has a
// NaN bound, matches nothing.
bool rangeContains(const QVOSCInt32Range& range, int32_t value);
bool rangeContains(const QVOSCFloat32Range& range, float value);

// Stored port numbers above 65535 stand for 65535.
uint16_t clampedPort(uint32_t storedPort);

struct OscServerSettings {
  bool enabled = false;
  uint16_t receivePort = 9000;
  std::string interfaceName;  // empty: none chosen
  bool enableUdp = true;
  bool enableTcp = true;

  bool operator==(const OscServerSettings&) const = default;
};

// A receive port of 0 marks settings never chosen: port 9000 with UDP and TCP on; an
// absent message (read as the empty one) therefore gives a server that is off.
OscServerSettings effectiveOscServerSettings(const QVOSCServerConfiguration& stored);

// Any transport number other than TCP stands for UDP.
QVOSCTransport effectiveTransport(const QVOSCDestination& destination);

// An empty trigger pattern stands for "/*".
std::string effectiveAddressPattern(const QVOSCTrigger& trigger);

}  // namespace quorvel
