#pragma once

#include "Model/AudioChannelDescriptor.h"
#include "Model/AudioDeviceDescriptor.h"

#include <QString>

#include <optional>

namespace quorvel {

// A channel transcribed from one input of an audio device on this machine.
struct LocalAudioSource {
  std::optional<AudioDeviceDescriptor> device;
  std::optional<AudioChannelDescriptor> channel;
  bool shareOnNetwork = false;
  QString channelPassword;  // empty means none; never logged

  // Re-reads the selected input channel from the selected device after the device was
  // set or replaced. A selection the device no longer lists is kept as it is.
  void refreshChannel();

  friend bool operator==(const LocalAudioSource&, const LocalAudioSource&) = default;
};

}  // namespace quorvel
