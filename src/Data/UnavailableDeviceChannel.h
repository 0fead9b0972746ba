#pragma once

#include "Model/AudioChannelDescriptor.h"
#include "Model/AudioDeviceDescriptor.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// A local channel of the active configuration whose configured input device is not connected.
struct UnavailableDeviceChannel {
  QUuid id;
  QString name;
  AudioDeviceDescriptor device;
  std::optional<AudioChannelDescriptor> channel;

  friend bool operator==(const UnavailableDeviceChannel&, const UnavailableDeviceChannel&) = default;
};

}  // namespace quorvel
