#pragma once

#include "Data/OSCDestination.h"
#include "Data/OSCServerConfiguration.h"
#include "Data/OSCServerStatus.h"

#include <QList>

#include <functional>

class QObject;

namespace quorvel {

// The OSC server and the OSC destinations.
class OSCControl {
 public:
  virtual ~OSCControl() = default;

  virtual void updateDestinations(const QList<OSCDestination>& destinations) = 0;
  virtual void applyServerConfiguration(const OSCServerConfiguration& configuration) = 0;
  // True once the last applied configuration has a server open on its port.
  virtual bool isServerListening() const = 0;
  // Each half of the server as the last applied configuration left it, or starting.
  virtual OSCServerStatus serverStatus() const = 0;
  // Runs `done` on the main thread once the last applied configuration has an outcome (at once
  // when it has); dropped when `context` is gone.
  virtual void whenServerApplied(QObject* context, std::function<void()> done) = 0;
};

}  // namespace quorvel
