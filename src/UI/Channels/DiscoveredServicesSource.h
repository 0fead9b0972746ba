#pragma once

#include "Model/DiscoveredService.h"

#include <QList>
#include <QObject>

namespace quorvel {

// The machines that discovery currently reports, kept on the main thread: the current list
// and a signal at each new list. Machine names and host names come from the network: views
// show them as plain text only.
class DiscoveredServicesSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~DiscoveredServicesSource() override = default;

  virtual QList<DiscoveredService> services() const = 0;

 signals:
  void servicesChanged();
};

}  // namespace quorvel
