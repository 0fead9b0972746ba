#pragma once
// Stored configurations of channels waiting for a device the test sound server does not have,
// for the benches that drive the built program.
#include "RunningApplication.h"

#include <functional>

namespace quorvel::bench {

// Stores a configuration named `name` of `count` channels named `channelName` (%1 the index),
// recognised by `engine`. Those `onDevice` picks capture the first input of a device named
// `identifier` that is not there; the others have no device.
inline void storeUnpluggedChannels(const test::TemporaryHome& home, const QString& name, int count,
                                   const QString& channelName, const QString& identifier,
                                   const std::function<bool(int)>& onDevice, const SpeechEngine& engine) {
  test::writeStoredSettings(home, [&](DataController& writer) {
    AudioDeviceDescriptor device;
    device.identifier = identifier;
    device.name = QStringLiteral("Unplugged");
    device.inputChannels.emplace_back(0, std::nullopt, 0);
    SessionConfiguration configuration;
    configuration.setName(name);
    for (int i = 0; i < count; ++i) {
      CommunicationChannel channel(QUuid::createUuid());
      channel.name = channelName.arg(i);
      LocalAudioSource source;
      if (onDevice(i)) {
        source.device = device;
        source.channel = device.inputChannels.front();
      }
      channel.source = source;
      configuration.add(channel);
    }
    writer.setSpeechEngine(engine);
    writer.setConfiguration(configuration);
  });
}

}  // namespace quorvel::bench
