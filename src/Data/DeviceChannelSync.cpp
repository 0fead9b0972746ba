#include "Data/DeviceChannelSync.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Model/ItemAnalytics.h"

#include <algorithm>
#include <string>
#include <utility>

namespace quorvel {

DeviceChannelSync::DeviceChannelSync(QObject* context, AudioDeviceWatching* watch, MainThreadClock& clock,
                                     std::chrono::milliseconds settle, std::shared_ptr<spdlog::logger> log, Hooks hooks)
    : context_(context), watch_(watch), log_(std::move(log)), hooks_(std::move(hooks)), settle_([this] { handlePending(); }) {
  settle_.setClock(clock);
  settle_.setSingleShot(true);
  settle_.setInterval(settle);
}

void DeviceChannelSync::follow() {
  log_->debug("monitorAvailableInputs()");
  // One watch for the controller's life, however often access is granted again.
  if (!following_) {
    following_ = true;
    QObject::connect(watch_, &AudioDeviceWatching::devicesChanged, context_, [this] { schedule(watch_->devices()); });
  }
  // A list not read yet would call every channel's device missing; its first read comes
  // through devicesChanged.
  if (watch_->listed()) schedule(watch_->devices());
}

void DeviceChannelSync::schedule(std::vector<AudioDeviceDescriptor> devices) {
  // A newer change cuts the pending wait short: the older list is handled at once.
  if (pending_) {
    settle_.stop();
    handlePending();
  }
  pending_ = std::move(devices);
  settle_.start();
}

void DeviceChannelSync::handlePending() {
  if (!pending_) return;
  auto devices = std::move(*pending_);
  pending_.reset();
  update(devices);
}

void DeviceChannelSync::update(const std::optional<std::vector<AudioDeviceDescriptor>>& list) {
  // The channels stop anyway; with thousands of them this would hold the quit for seconds.
  if (hooks_.quitRequested()) return;
  const auto devices = list ? *list : watch_->devices();
  if (skipFirstAnalytics_) {
    skipFirstAnalytics_ = false;
  } else {
    trackInputDevicesChanged(devices);
  }
  // Only the channels of the devices that came, went or changed are looked at: a change costs
  // what changed, not the size of the configuration.
  const auto change = index_.apply(hooks_.configuration().channels(), devices);
  int relinked = 0;
  if (!change.positions.empty()) {
    auto items = hooks_.configuration().channels();
    for (const auto position : change.positions) {
      if (items[position].channel()->relinkDevice(devices)) ++relinked;
    }
    // One write for all relinked channels: every write costs work in proportion to the item
    // count. The write hands the channels to speech; otherwise each running or waiting channel
    // follows its own device.
    if (relinked > 0) {
      hooks_.write(std::move(items));
      index_.adopt(hooks_.configuration().channels());
    }
    auto unavailable = index_.unavailable();
    if (unavailable != hooks_.unavailable()) {
      // The first few by ID, so a line stays short however many channels lost their device.
      std::string ids;
      for (qsizetype i = 0; i < std::min<qsizetype>(unavailable.size(), 10); ++i) {
        ids += (i > 0 ? ", " : "") + UuidRawValue::toStdString(unavailable[i].id);
      }
      log_->debug("Channels whose device is not connected ({}): {}{}", unavailable.size(), ids,
                  unavailable.size() > 10 ? ", …" : "");
    }
    hooks_.setUnavailable(std::move(unavailable));
  }
  log_->debug("Updating channels for device change: {} devices ({} came, {} went, {} changed); {} channels on them, "
              "{} relinked",
              devices.size(), change.came, change.went, change.changed, change.positions.size(), relinked);
}

}  // namespace quorvel
