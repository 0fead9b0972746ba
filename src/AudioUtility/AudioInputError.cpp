#include "AudioUtility/AudioInputError.h"

namespace quorvel {

QString AudioInputError::description() const {
  switch (kind_) {
    case Kind::noDevice:
      return QStringLiteral("No device with identifier: ") + detail_;
    case Kind::invalidChannelCount:
      return QStringLiteral("Device '") + detail_ + QStringLiteral("' reported no input channels");
    case Kind::captureFailed:
      return QStringLiteral("Audio capture could not start: ") + detail_;
  }
  return detail_;
}

}  // namespace quorvel
