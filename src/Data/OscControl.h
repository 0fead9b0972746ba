#pragma once

#include "Data/OSCDestination.h"
#include "Data/OSCServerConfiguration.h"

#include <QList>

namespace quorvel {

// The OSC server and the OSC destinations.
class OscControl {
 public:
  virtual ~OscControl() = default;

  virtual void updateDestinations(const QList<OSCDestination>& destinations) = 0;
  virtual void applyServerConfiguration(const OSCServerConfiguration& configuration) = 0;
  // True once the last applied configuration has a server open on its port.
  virtual bool isServerListening() const = 0;
};

}  // namespace quorvel
