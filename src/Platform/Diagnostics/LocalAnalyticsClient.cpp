/*
 * Keeps tracked events in a bounded queue, with a mutex around each access.
 */
#include "Platform/Diagnostics/LocalAnalyticsClient.h"

namespace quorvel {

LocalAnalyticsClient::LocalAnalyticsClient(Configuration configuration)
    : configuration_(std::move(configuration)) {}

void LocalAnalyticsClient::track(const QString& event, const std::optional<QVariantMap>& properties) {
  // Stamped before the lock is taken, so events from two threads may be stored slightly out of
  // time order.
  TrackedEvent tracked{event, properties, QDateTime::currentDateTimeUtc()};
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(tracked));
  if (events_.size() > kEventLimit) events_.pop_front();
}

std::vector<LocalAnalyticsClient::TrackedEvent> LocalAnalyticsClient::events() const {
  std::lock_guard lock(mutex_);
  return {events_.begin(), events_.end()};
}

}  // namespace quorvel
