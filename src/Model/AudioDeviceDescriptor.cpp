#include "Model/AudioDeviceDescriptor.h"

#include "Model/DeviceInput.h"

#include <QStringList>

namespace quorvel {

namespace {

QString listText(const QList<AudioChannelDescriptor>& channels) {
  QStringList parts;
  parts.reserve(channels.size());
  for (const auto& channel : channels) parts << channel.description();
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

bool AudioDeviceDescriptor::matches(const AudioDeviceDescriptor& other) const {
  return identifier == other.identifier || name == other.name;
}

QList<DeviceInput> AudioDeviceDescriptor::deviceInputs() const {
  QList<DeviceInput> inputs;
  inputs.reserve(inputChannels.size());
  for (const auto& channel : inputChannels) inputs.append(DeviceInput{*this, channel});
  return inputs;
}

QString AudioDeviceDescriptor::description() const {
  return QStringLiteral("<AudioDeviceDescriptor identifier: ") + identifier + QStringLiteral(" name: ") + name +
         QStringLiteral(" manufacturer: ") + manufacturer + QStringLiteral(" inputChannels: ") +
         listText(inputChannels) + QStringLiteral(" outputChannels: ") + listText(outputChannels) +
         QLatin1Char('>');
}

QString AudioDeviceDescriptor::shortDescription() const {
  return QStringLiteral("AudioDeviceDescriptor(") + identifier + QStringLiteral(" - ") + name + QLatin1Char(')');
}

}  // namespace quorvel
