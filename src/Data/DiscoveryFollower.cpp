/*
 * Reads discovery's lists one by one: awaitNext() requests a list, the completion hands it to
 * handle_, and the done callback requests the next. Completions arrive through the main thread
 * relay. start() and stop() raise generation_, which turns callbacks from an earlier run into
 * no-ops.
 */
#include "Data/DiscoveryFollower.h"

#include "Data/MainThreadRelay.h"

#include <optional>
#include <utility>

namespace quorvel {

DiscoveryFollower::DiscoveryFollower(QObject* context, RemoteMachineDirectory* directory, Handle handle)
    : context_(context), directory_(directory), handle_(std::move(handle)) {}

void DiscoveryFollower::start() {
  following_ = true;
  const auto generation = ++generation_;
  subscription_.reset();
  if (!directory_) return;
  subscription_ = directory_->subscribe();
  awaitNext(generation);
}

void DiscoveryFollower::stop() {
  following_ = false;
  ++generation_;
  subscription_.reset();
}

void DiscoveryFollower::awaitNext(std::uint64_t generation) {
  if (generation != generation_ || !subscription_) return;
  subscription_->next(mainThreadRelay(
      context_, DiscoveredServicesSubscription::NextCompletion(
                    [this, generation](std::optional<QList<DiscoveredService>> services) {
                      // Checked again on arrival, since start() or stop() may have run after the
                      // request; an old list must not reach handle_.
                      if (generation != generation_) return;
                      if (!services) {
                        // The subscription ended; following stays on until stopped.
                        subscription_.reset();
                        return;
                      }
                      handle_(*services, [this, generation] { awaitNext(generation); });
                    })));
}

}  // namespace quorvel
