/*
 * Matches stored MIDI devices to endpoints and to each other; the name decides where there is one,
 * and the number is the tie-breaker or the fallback.
 */
#include "Control/MIDIEndpointResolution.h"

namespace quorvel {
namespace {

bool endpointHasName(const MIDIEndpoint& endpoint, const QString& name) {
  return endpoint.name == name || (!endpoint.displayName.isEmpty() && endpoint.displayName == name);
}

}  // namespace

std::optional<std::size_t> resolveMIDIEndpoint(const std::vector<MIDIEndpoint>& endpoints,
                                               const MIDIDeviceIdentifier& device) {
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < endpoints.size(); ++i) {
    const auto& endpoint = endpoints[i];
    if (device.name.isEmpty()) {
      if (endpoint.uniqueID == device.identifier) return i;
      continue;
    }
    if (!endpointHasName(endpoint, device.name)) continue;
    // With two ports of one name, numbers 20 and 24, a stored 24 returns the second; a stored 30
    // ends with the first.
    if (endpoint.uniqueID == device.identifier) return i;
    if (!first) first = i;
  }
  return first;
}

bool sameMIDIDevice(const MIDIDeviceIdentifier& stored, const MIDIDeviceIdentifier& current) {
  if (!stored.name.isEmpty() && !current.name.isEmpty()) return stored.name == current.name;
  return stored.identifier == current.identifier;
}

}  // namespace quorvel
