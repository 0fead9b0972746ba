#pragma once

#include "Model/AudioChannelDescriptor.h"
#include "Model/AudioDeviceDescriptor.h"

namespace quorvel {

// The device and input channel a local channel listens to.
struct DeviceInput {
  AudioDeviceDescriptor device;
  AudioChannelDescriptor channel;

  friend bool operator==(const DeviceInput&, const DeviceInput&) = default;
};

}  // namespace quorvel
