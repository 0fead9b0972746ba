#pragma once

#include "AudioUtility/AudioDeviceDescriptor.h"

#include <QObject>

#include <vector>

namespace quorvel {

// The current audio input devices and a signal at each change of the list; and whether
// the audio server that lists them answers.
class AudioDeviceWatching : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~AudioDeviceWatching() override = default;

  virtual std::vector<AudioDeviceDescriptor> devices() const = 0;
  // A watch with no server connection to lose is always reachable.
  virtual bool audioServerReachable() const { return true; }

 signals:
  void devicesChanged();
  void audioServerReachabilityChanged();
};

}  // namespace quorvel
