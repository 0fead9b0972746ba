#pragma once

#include "Control/MIDIValues.h"
#include "Control/MIDITransport.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace quorvel {

// How a stored MIDI device finds its endpoint. The sequencer's client number of a port changes
// when a device is plugged in again or its program restarts, so the number stored with a trigger
// or destination is only a hint: the stable key is the endpoint's name (client name and port
// name), and the current number is looked up at use.

// The endpoint a stored device stands for now: among the endpoints with its name, the one that
// still has its number, else the first; by number only when the device has no name; else none.
std::optional<std::size_t> resolveMIDIEndpoint(const std::vector<MIDIEndpoint>& endpoints,
                                               const MIDIDeviceIdentifier& device);

// Whether a stored device and the device a command came from are one device: by name when both
// have one, else by number.
bool sameMIDIDevice(const MIDIDeviceIdentifier& stored, const MIDIDeviceIdentifier& current);

}  // namespace quorvel
