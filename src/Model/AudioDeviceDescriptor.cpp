/*
 * Compares, lists, prints and hashes devices, leaning on AudioChannelDescriptor for the text and
 * hash of each channel. Finding a device again is looser than equality: matches() looks at two
 * fields, while == and the hash cover all five.
 */
#include "Model/AudioDeviceDescriptor.h"

#include "Model/DeviceInput.h"
#include "CommonHelpers/HashCombine.h"

#include <QHash>

#include <QStringList>

namespace quorvel {

namespace {
QString listText(const std::vector<AudioChannelDescriptor>& channels) {
  QStringList parts;
  for (const auto& channel : channels) parts << channel.description();
  return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

void hashChannels(std::size_t& seed, const std::vector<AudioChannelDescriptor>& channels) {
  // The count goes in before the channels, so the border between two lists shows: one input and no
  // outputs feeds 1, channel, 0, while the reverse feeds 0, 1, channel.
  hashCombine(seed, channels.size());
  for (const auto& channel : channels) hashCombine(seed, std::hash<AudioChannelDescriptor>{}(channel));
}
}  // namespace

bool AudioDeviceDescriptor::matches(const AudioDeviceDescriptor& other) const {
  // Either one is enough, so a device whose identifier has changed is still found by its name.
  return identifier == other.identifier || name == other.name;
}

std::vector<DeviceInput> AudioDeviceDescriptor::deviceInputs() const {
  std::vector<DeviceInput> inputs;
  inputs.reserve(inputChannels.size());
  // Keeps the order of inputChannels; a device with outputs only gives an empty list.
  for (const auto& channel : inputChannels) inputs.push_back(DeviceInput{*this, channel});
  return inputs;
}

QString AudioDeviceDescriptor::description() const {
  return QStringLiteral("<AudioDeviceDescriptor identifier: ") + identifier + QStringLiteral(" name: ") + name +
         QStringLiteral(" manufacturer: ") + manufacturer + QStringLiteral(" inputChannels: ") +
         listText(inputChannels) + QStringLiteral(" outputChannels: ") + listText(outputChannels) +
         QStringLiteral(">");
}

QString AudioDeviceDescriptor::shortDescription() const {
  return QStringLiteral("AudioDeviceDescriptor(") + identifier + QStringLiteral(" - ") + name + QStringLiteral(")");
}

}  // namespace quorvel

std::size_t std::hash<quorvel::AudioDeviceDescriptor>::operator()(
    const quorvel::AudioDeviceDescriptor& device) const noexcept {
  std::size_t seed = 0;
  quorvel::hashCombine(seed, qHash(device.identifier));
  quorvel::hashCombine(seed, qHash(device.name));
  quorvel::hashCombine(seed, qHash(device.manufacturer));
  quorvel::hashChannels(seed, device.inputChannels);
  quorvel::hashChannels(seed, device.outputChannels);
  return seed;
}
