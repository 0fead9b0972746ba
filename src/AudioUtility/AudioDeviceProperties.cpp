/*
 * Answers questions about capture devices from the lists the audio system returns. Looking up a
 * device asks the system each time, whereas counts, channel lists and descriptors are worked out
 * from the CaptureDeviceInfo passed in and so are as old as that value.
 */
#include "AudioUtility/AudioDeviceProperties.h"

namespace quorvel {

std::vector<CaptureDeviceInfo> AudioDeviceProperties::audioCaptureDevices(AudioSystem& system) {
  return system.captureDevices();
}

// Returns a copy, because the list being searched ends with this call.
std::optional<CaptureDeviceInfo> AudioDeviceProperties::captureDevice(AudioSystem& system, const QString& uniqueID) {
  for (auto& device : system.captureDevices()) {
    if (device.uniqueID == uniqueID) return device;
  }
  return std::nullopt;
}

// Sums in 64 bits so that the total cannot wrap unnoticed; one too large for 32 bits reads as 0,
// which the capture code refuses as an invalid count.
std::uint32_t AudioDeviceProperties::channelCount(const std::vector<CaptureStreamLayout>& streams) {
  std::uint64_t total = 0;
  for (const auto& stream : streams) total += stream.channelNames.size();
  return total > UINT32_MAX ? 0 : static_cast<std::uint32_t>(total);
}

std::vector<AudioChannelDescriptor> AudioDeviceProperties::channelDescriptors(
    const std::vector<CaptureStreamLayout>& streams) {
  std::vector<AudioChannelDescriptor> channels;
  std::uint32_t running = 0;
  for (std::uint32_t b = 0; b < streams.size(); ++b) {
    const auto& names = streams[b].channelNames;
    // Streams with 2, 0 and 1 channels give channel numbers 0, 1, 2 with stream numbers 0, 0, 2.
    for (std::uint32_t c = 0; c < names.size(); ++c) channels.emplace_back(running + c, names[c], b);
    running += static_cast<std::uint32_t>(names.size());
  }
  return channels;
}

std::uint32_t AudioDeviceProperties::inputChannelCount(const CaptureDeviceInfo& device) {
  return channelCount(device.inputStreams);
}

std::uint32_t AudioDeviceProperties::outputChannelCount(const CaptureDeviceInfo& device) {
  return channelCount(device.outputStreams);
}

std::vector<AudioChannelDescriptor> AudioDeviceProperties::inputChannels(const CaptureDeviceInfo& device) {
  return channelDescriptors(device.inputStreams);
}

std::vector<AudioChannelDescriptor> AudioDeviceProperties::outputChannels(const CaptureDeviceInfo& device) {
  return channelDescriptors(device.outputStreams);
}

AudioDeviceDescriptor AudioDeviceProperties::descriptor(const CaptureDeviceInfo& device) {
  return AudioDeviceDescriptor{device.uniqueID, device.localizedName, device.manufacturer, inputChannels(device),
                               outputChannels(device)};
}

}  // namespace quorvel
