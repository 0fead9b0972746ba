#pragma once

#include "DocumentSchema/DocumentTypes.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace quorvel {

// A place OSC messages are sent to.
struct OSCDestination {
  enum class Transport { udp, tcp };

  QUuid id = QUuid::createUuid();
  QString name;
  QString host;
  std::uint16_t port = 0;
  bool isEnabled = true;
  Transport transport = Transport::udp;
  std::optional<QString> deviceProfile;  // none: no known device

  friend bool operator==(const OSCDestination&, const OSCDestination&) = default;
};

QVOSCDestination makeOSCDestinationMessage(const OSCDestination& destination);
// A missing or invalid id reads as a fresh one; ports above 65535 read as 65535.
OSCDestination oscDestination(const QVOSCDestination& message);

}  // namespace quorvel
