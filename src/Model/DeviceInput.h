#pragma once

#include "Model/AudioChannelDescriptor.h"
#include "Model/AudioDeviceDescriptor.h"

namespace quorvel {

// The device and input channel a local channel listens to.
struct DeviceInput {
  AudioDeviceDescriptor device;
  AudioChannelDescriptor channel;

  bool operator==(const DeviceInput&) const = default;
};

}  // namespace quorvel

template <>
struct std::hash<quorvel::DeviceInput> {
  std::size_t operator()(const quorvel::DeviceInput& input) const noexcept;
};
