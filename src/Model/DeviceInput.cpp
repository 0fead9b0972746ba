/*
 * Combines the hashes of device and channel, the two fields equality compares, so a DeviceInput
 * can key standard unordered containers.
 */
#include "Model/DeviceInput.h"

#include "CommonHelpers/HashCombine.h"

std::size_t std::hash<quorvel::DeviceInput>::operator()(const quorvel::DeviceInput& input) const noexcept {
  std::size_t seed = std::hash<quorvel::AudioDeviceDescriptor>{}(input.device);
  quorvel::hashCombine(seed, std::hash<quorvel::AudioChannelDescriptor>{}(input.channel));
  return seed;
}
