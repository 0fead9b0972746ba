#pragma once

#include "Platform/Audio/CaptureDeviceInfo.h"
#include "Platform/Audio/CaptureSampleBuffer.h"

#include <QString>
#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// A running capture of one device. stop() ends it; it is idempotent and
// runs the handlers' onEnded no more.
class CaptureSession {
 public:
  virtual ~CaptureSession() = default;
  virtual void stop() = 0;
};

struct CaptureSettings {
  std::uint32_t channelCount = 1;
  AudioSampleType sampleType = AudioSampleType::int16;
};

// Called on the audio server's thread: they must only copy and hand on.
struct CaptureHandlers {
  std::function<void(const CaptureSampleBuffer&)> onSampleBuffer;
  // The capture ended without stop(): the device went away or the server failed.
  std::function<void(const QString& reason)> onEnded;
};

// Keeps a device-change listener registered for as long as it lives.
class DeviceChangeSubscription {
 public:
  virtual ~DeviceChangeSubscription() = default;
};

// The audio device layer: which capture devices exist, capturing one, and a
// signal when the set of devices (or the server connection) changes.
class AudioSystem {
 public:
  virtual ~AudioSystem() = default;

  // Current capture devices in the server's order; empty when the server is
  // not reachable. Blocks until the server answers; never call it on the
  // server's own thread.
  virtual std::vector<CaptureDeviceInfo> captureDevices() = 0;

  // Whether the server answers now. Any thread; false until the first
  // connection attempt has succeeded.
  virtual bool isConnected() const = 0;

  // Opens a record stream at the device's own rate. Fails with a readable
  // reason (no such device, server refused the stream, ...).
  virtual tl::expected<std::unique_ptr<CaptureSession>, QString> startCapture(const QString& uniqueID,
                                                                                const CaptureSettings& settings,
                                                                                CaptureHandlers handlers) = 0;

  // `onChange` runs on the server's thread after any device was added,
  // removed or changed, and when the server connection is lost or regained.
  virtual std::unique_ptr<DeviceChangeSubscription> subscribeDeviceChanges(std::function<void()> onChange) = 0;
};

}  // namespace quorvel
