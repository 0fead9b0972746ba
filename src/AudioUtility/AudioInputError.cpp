/*
 * Picks the error for a device that was not found and words each kind of error for display or
 * logs.
 */
#include "AudioUtility/AudioInputError.h"

#include "Platform/Audio/AudioSystem.h"

namespace quorvel {

AudioInputError AudioInputError::notListed(const AudioSystem& system, QString identifier) {
  if (!system.isConnected()) return serverUnreachable(std::move(identifier));
  return noDevice(std::move(identifier));
}

QString AudioInputError::description() const {
  switch (kind_) {
    case Kind::noDevice:
      return QStringLiteral("No device with identifier: ") + detail_;
    case Kind::invalidChannelCount:
      return QStringLiteral("Device '") + detail_ + QStringLiteral("' reported no input channels");
    case Kind::captureFailed:
      return QStringLiteral("Audio capture could not start: ") + detail_;
    case Kind::serverUnreachable:
      // The identifier stays available through detail() but is left out of this text.
      return QStringLiteral("The audio server cannot be reached");
  }
  // Reached only when kind_ holds none of the listed values.
  return detail_;
}

}  // namespace quorvel
