#pragma once

#include <QString>

namespace quorvel {

class AudioSystem;

// Why a capture could not start.
class AudioInputError {
 public:
  enum class Kind {
    noDevice,             // carries the identifier asked for, or "No device available"
    invalidChannelCount,  // carries the device's name
    captureFailed,        // carries the audio server's reason
    serverUnreachable,    // the audio server does not answer; carries the identifier asked for
  };

  static AudioInputError noDevice(QString identifier) { return {Kind::noDevice, std::move(identifier)}; }
  static AudioInputError invalidChannelCount(QString deviceName) {
    return {Kind::invalidChannelCount, std::move(deviceName)};
  }
  static AudioInputError captureFailed(QString reason) { return {Kind::captureFailed, std::move(reason)}; }
  static AudioInputError serverUnreachable(QString identifier) {
    return {Kind::serverUnreachable, std::move(identifier)};
  }
  // `identifier` is not among `system`'s devices: while its server does not answer, that says
  // nothing about the device.
  static AudioInputError notListed(const AudioSystem& system, QString identifier);

  Kind kind() const { return kind_; }
  const QString& detail() const { return detail_; }
  QString description() const;

  bool operator==(const AudioInputError&) const = default;

 private:
  AudioInputError(Kind kind, QString detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  QString detail_;
};

}  // namespace quorvel
