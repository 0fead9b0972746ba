#pragma once

#include "NetworkBroadcast/BonjourDiscovery.h"
#include "UI/Channels/DiscoveredServicesSource.h"

#include <memory>

namespace quorvel {

// The discovered machines of the shared discovery service, followed on the main thread: the
// current list when made, then each list the service publishes until this object is gone.
class BonjourServicesSource : public DiscoveredServicesSource {
  Q_OBJECT

 public:
  explicit BonjourServicesSource(std::shared_ptr<BonjourDiscovery> discovery, QObject* parent = nullptr);
  ~BonjourServicesSource() override;

  QList<DiscoveredService> services() const override { return services_; }

 private:
  struct Subscription;
  void apply(QList<DiscoveredService> services);

  std::shared_ptr<BonjourDiscovery> discovery_;
  std::shared_ptr<Subscription> subscription_;
  QList<DiscoveredService> services_;
};

}  // namespace quorvel
