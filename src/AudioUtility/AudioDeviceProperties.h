#pragma once

#include "Model/AudioChannelDescriptor.h"
#include "Model/AudioDeviceDescriptor.h"
#include "Platform/Audio/AudioSystem.h"

#include <optional>
#include <vector>

namespace quorvel {

// Reads devices and their channels from the audio device layer. Nothing is
// cached; nothing fails to the caller: failures read as empty lists, 0 or
// absent. Blocking; never per audio buffer.
class AudioDeviceProperties {
 public:
  static std::vector<CaptureDeviceInfo> audioCaptureDevices(AudioSystem& system);
  // Fresh device list, first exact match of the unique ID.
  static std::optional<CaptureDeviceInfo> captureDevice(AudioSystem& system, const QString& uniqueID);

  static std::uint32_t inputChannelCount(const CaptureDeviceInfo& device);
  static std::uint32_t outputChannelCount(const CaptureDeviceInfo& device);
  static std::vector<AudioChannelDescriptor> inputChannels(const CaptureDeviceInfo& device);
  static std::vector<AudioChannelDescriptor> outputChannels(const CaptureDeviceInfo& device);

  // Channels numbered across streams; a stream without channels still takes
  // its stream number.
  static std::vector<AudioChannelDescriptor> channelDescriptors(const std::vector<CaptureStreamLayout>& streams);
  static std::uint32_t channelCount(const std::vector<CaptureStreamLayout>& streams);

  static AudioDeviceDescriptor descriptor(const CaptureDeviceInfo& device);
};

}  // namespace quorvel
