#pragma once

#include "Control/OSCArgument.h"

#include <vector>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

struct OSCMessage {
  QString addressPattern;
  std::vector<OSCArgument> arguments;

  // The address, then each argument's description, separated by single blanks.
  QString description() const;

  friend bool operator==(const OSCMessage&, const OSCMessage&) = default;
};

std::size_t qHash(const OSCMessage& message, std::size_t seed = 0);

// What an OSC automation action or the local API sends.
struct OSCSend {
  std::optional<QUuid> destinationID;  // none: every enabled destination
  OSCMessage message;

  friend bool operator==(const OSCSend&, const OSCSend&) = default;
};

}  // namespace quorvel
