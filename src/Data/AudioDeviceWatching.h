#pragma once

#include "AudioUtility/AudioDeviceDescriptor.h"

#include <QObject>

#include <vector>

namespace quorvel {

// The current audio input devices and a signal at each change of the list.
class AudioDeviceWatching : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~AudioDeviceWatching() override = default;

  virtual std::vector<AudioDeviceDescriptor> devices() const = 0;

 signals:
  void devicesChanged();
};

}  // namespace quorvel
