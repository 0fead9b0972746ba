#pragma once

#include "Model/AudioChannelDescriptor.h"

#include <QList>
#include <QString>

namespace quorvel {

struct DeviceInput;

// One audio device as the device list last saw it.
struct AudioDeviceDescriptor {
  QString identifier;  // stable unique identifier; also the descriptor's identity
  QString name;
  QString manufacturer;
  QList<AudioChannelDescriptor> inputChannels;
  QList<AudioChannelDescriptor> outputChannels;

  const QString& id() const { return identifier; }

  // A configured device is found again by an equal identifier or an equal name.
  bool matches(const AudioDeviceDescriptor& other) const;

  // One input per input channel, in channel order.
  QList<DeviceInput> deviceInputs() const;

  QString description() const;
  // "AudioDeviceDescriptor(<identifier> - <name>)"
  QString shortDescription() const;

  friend bool operator==(const AudioDeviceDescriptor&, const AudioDeviceDescriptor&) = default;
};

}  // namespace quorvel
