#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

// One stream of a device in one direction: its channels in order, each with
// the name the audio server gives it (absent when it gives none).
struct CaptureStreamLayout {
  std::vector<std::optional<QString>> channelNames;
  bool operator==(const CaptureStreamLayout&) const = default;
};

// An audio capture device as the audio server lists it. On PulseAudio a
// device is a source (monitors of sinks excluded): uniqueID is the source
// name, localizedName its description, manufacturer the vendor property.
struct CaptureDeviceInfo {
  QString uniqueID;
  QString localizedName;
  QString manufacturer;
  std::vector<CaptureStreamLayout> inputStreams;
  std::vector<CaptureStreamLayout> outputStreams;
  double sampleRate = 0;  // the device's own rate

  bool operator==(const CaptureDeviceInfo&) const = default;
};

}  // namespace quorvel
