/*
 * Listens to its own signal, so even an empty first list counts as an answer.
 */
#include "UI/Channels/DiscoveredServicesSource.h"

namespace quorvel {

DiscoveredServicesSource::DiscoveredServicesSource(QObject* parent) : QObject(parent) {
  connect(this, &DiscoveredServicesSource::servicesChanged, this, [this] { answered_ = true; });
}

}  // namespace quorvel

#include "moc_DiscoveredServicesSource.cpp"
