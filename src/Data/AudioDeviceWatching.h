#pragma once

#include "Model/AudioDeviceDescriptor.h"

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
  // False until the list was first read: an empty list then says nothing about any device.
  // devicesChanged() tells when it turns true.
  virtual bool listed() const { return true; }
  // A watch with no server connection to lose is always reachable.
  virtual bool audioServerReachable() const { return true; }

 signals:
  void devicesChanged();
  void audioServerReachabilityChanged();
};

}  // namespace quorvel
