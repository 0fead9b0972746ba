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
  explicit DiscoveredServicesSource(QObject* parent = nullptr);
  ~DiscoveredServicesSource() override = default;

  virtual QList<DiscoveredService> services() const = 0;
  // Whether discovery has reported anything yet: a list that came since this source was made,
  // or machines it already knew. Before, a machine missing from the list may just not be
  // found yet.
  bool hasAnswered() const { return answered_ || !services().isEmpty(); }

 signals:
  void servicesChanged();

 private:
  bool answered_ = false;
};

}  // namespace quorvel
