#include "UI/Channels/BonjourServicesSource.h"

#include "CommonHelpers/MainThread.h"

#include <QPointer>

namespace quorvel {

struct BonjourServicesSource::Subscription : std::enable_shared_from_this<Subscription> {
  std::shared_ptr<BonjourDiscovery::ServicesStream> stream;
  QPointer<BonjourServicesSource> owner;

  void next() {
    std::weak_ptr<Subscription> weak = shared_from_this();
    auto held = stream;
    held->asyncNext([weak](boost::system::error_code error, std::optional<QList<DiscoveredService>> list) {
      auto self = weak.lock();
      if (!self || error || !list) return;
      QPointer<BonjourServicesSource> owner = self->owner;
      postToMain([owner, list = std::move(*list)]() mutable {
        if (owner) owner->apply(std::move(list));
      });
      self->next();
    });
  }
};

BonjourServicesSource::BonjourServicesSource(std::shared_ptr<BonjourDiscovery> discovery, QObject* parent)
    : DiscoveredServicesSource(parent), discovery_(std::move(discovery)) {
  if (!discovery_) return;
  // Subscribe first so that no list published between the read and the subscription is lost.
  subscription_ = std::make_shared<Subscription>();
  subscription_->stream = discovery_->servicesStream();
  subscription_->owner = this;
  services_ = discovery_->services();
  subscription_->next();
}

BonjourServicesSource::~BonjourServicesSource() {
  if (subscription_) subscription_->stream->finish();
}

void BonjourServicesSource::apply(QList<DiscoveredService> services) {
  // The first list counts even when it is the one already known: discovery has answered.
  if (services == services_ && hasAnswered()) return;
  services_ = std::move(services);
  emit servicesChanged();
}

}  // namespace quorvel

#include "moc_BonjourServicesSource.cpp"
