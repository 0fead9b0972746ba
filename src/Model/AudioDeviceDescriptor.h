#pragma once

#include "Model/AudioChannelDescriptor.h"

#include <QString>

#include <vector>

namespace quorvel {

struct DeviceInput;

// One audio input device. Identity is `identifier`; a configured device is
// found again by matches() (equal identifier or equal name).
struct AudioDeviceDescriptor {
  QString identifier;
  QString name;
  QString manufacturer;
  std::vector<AudioChannelDescriptor> inputChannels;
  std::vector<AudioChannelDescriptor> outputChannels;

  const QString& id() const { return identifier; }
  bool matches(const AudioDeviceDescriptor& other) const;
  std::vector<DeviceInput> deviceInputs() const;
  QString description() const;
  QString shortDescription() const;

  bool operator==(const AudioDeviceDescriptor&) const = default;
};

}  // namespace quorvel

template <>
struct std::hash<quorvel::AudioDeviceDescriptor> {
  std::size_t operator()(const quorvel::AudioDeviceDescriptor& device) const noexcept;
};
