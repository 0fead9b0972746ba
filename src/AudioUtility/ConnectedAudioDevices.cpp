/*
 * Answers which capture devices are connected, from any thread, and wakes callers waiting for one.
 * A list arriving through update(), usually from a followed finder, replaces the previous one
 * whole under the single mutex; lookups read it, and waits that it satisfies leave the map in the
 * same locked step. Callbacks and the blocking server lookup run with the mutex released, because
 * they may call back into this object and the mutex is not recursive. An open wait is owned by the
 * Wait handle, which reaches back through a weak pointer to remove its entry.
 */
#include "AudioUtility/ConnectedAudioDevices.h"

#include "AudioUtility/AudioInputFinder.h"
#include "CommonHelpers/MainThread.h"

#include <QObject>
#include <QPointer>

namespace quorvel {

ConnectedAudioDevices::Wait::Wait(std::weak_ptr<ConnectedAudioDevices> devices, QString identifier, std::uint64_t id)
    : devices_(std::move(devices)), identifier_(std::move(identifier)), id_(id) {}

// The source's id becomes 0, so its destructor does not end the wait that has just moved here.
ConnectedAudioDevices::Wait::Wait(Wait&& other) noexcept
    : devices_(std::move(other.devices_)), identifier_(std::move(other.identifier_)), id_(std::exchange(other.id_, 0)) {}

ConnectedAudioDevices::Wait& ConnectedAudioDevices::Wait::operator=(Wait&& other) noexcept {
  if (this != &other) {
    // Ends the wait held so far before its id is overwritten; otherwise its entry would stay in
    // the map with no handle left to remove it.
    reset();
    devices_ = std::move(other.devices_);
    identifier_ = std::move(other.identifier_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

ConnectedAudioDevices::Wait::~Wait() { reset(); }

void ConnectedAudioDevices::Wait::reset() {
  if (id_ == 0) return;
  // If the devices object is gone, its map of waits went with it and nothing is left to remove.
  if (auto devices = devices_.lock()) devices->endWait(identifier_, id_);
  id_ = 0;
}

std::shared_ptr<ConnectedAudioDevices> ConnectedAudioDevices::create(Lookup lookup) {
  // The constructor is protected, which std::make_shared cannot reach. Shared ownership is
  // required, since follow() and waitFor() use weak_from_this().
  return std::shared_ptr<ConnectedAudioDevices>(new ConnectedAudioDevices(std::move(lookup)));
}

ConnectedAudioDevices::ConnectedAudioDevices(Lookup lookup) : lookup_(std::move(lookup)) {}

std::optional<ConnectedAudioDevices::Inputs> ConnectedAudioDevices::inputs(const QString& identifier) const {
  {
    std::lock_guard lock(mutex_);
    // Once a list has arrived, even an empty one, it alone decides and the lookup is not used
    // again.
    if (devices_) {
      const auto found = devices_->find(identifier);
      if (found == devices_->end()) return std::nullopt;
      return found->second;
    }
  }
  // Not listed yet: the server is asked (outside the lock; it blocks).
  if (lookup_) return lookup_(identifier);
  return std::nullopt;
}

bool ConnectedAudioDevices::serverReachable() const {
  std::lock_guard lock(mutex_);
  return serverReachable_;
}

std::uint64_t ConnectedAudioDevices::outages() const {
  std::lock_guard lock(mutex_);
  return outages_;
}

void ConnectedAudioDevices::update(const std::vector<AudioDeviceDescriptor>& devices, bool serverReachable) {
  std::map<QString, Inputs> listed;
  for (const auto& device : devices) {
    Inputs inputs;
    for (const auto& channel : device.inputChannels) inputs.push_back(channel.index);
    // If an identifier occurs twice, emplace keeps the first device's channels.
    listed.emplace(device.identifier, std::move(inputs));
  }
  std::vector<std::function<void()>> woken;
  {
    std::lock_guard lock(mutex_);
    // Must be worked out before the members below are overwritten, as it compares the old state
    // with the new.
    const bool everybody = !devices_ || serverReachable != serverReachable_;
    // Counts only the change from reachable to unreachable: reads of true, false, false, true add
    // one outage. As the flag starts true, a first read that fails counts too.
    if (serverReachable_ && !serverReachable) ++outages_;
    serverReachable_ = serverReachable;
    devices_ = std::move(listed);
    for (auto wait = waits_.begin(); wait != waits_.end();) {
      if (everybody || devices_->contains(wait->first)) {
        for (auto& [id, wake] : wait->second) woken.push_back(std::move(wake));
        waitCount_ -= wait->second.size();
        wait = waits_.erase(wait);
      } else {
        ++wait;
      }
    }
  }
  for (auto& wake : woken) wake();
}

void ConnectedAudioDevices::follow(AudioInputFinder& finder) {
  // Weak, so that the connections do not keep this object alive; updates stop once it is gone.
  std::weak_ptr<ConnectedAudioDevices> weak = weak_from_this();
  auto apply = [weak, finder = QPointer<AudioInputFinder>(&finder)] {
    auto self = weak.lock();
    if (self && finder) self->update(finder->devices(), finder->serverReachable());
  };
  QObject::connect(&finder, &AudioInputFinder::devicesChanged, &finder, apply);
  QObject::connect(&finder, &AudioInputFinder::serverReachabilityChanged, &finder, apply);
  {
    std::lock_guard lock(mutex_);
    followed_ = &finder;
  }
  // The finder may not have read the list yet, and tells only of changes to it.
  finder.refreshInputs(apply);
}

void ConnectedAudioDevices::lookAgain(std::function<void()> done) {
  QPointer<AudioInputFinder> finder;
  {
    std::lock_guard lock(mutex_);
    finder = followed_;
  }
  if (finder.isNull()) {
    done();
    return;
  }
  // The finder lives on the main thread; it may be gone by the time the call runs there.
  postToMain([finder, done = std::move(done)]() mutable {
    if (finder) {
      finder->refreshInputs(std::move(done));
    } else {
      done();
    }
  });
}

ConnectedAudioDevices::Wait ConnectedAudioDevices::waitFor(const QString& identifier, std::function<void()> wake) {
  {
    std::lock_guard lock(mutex_);
    // Listed since the caller looked: no wait.
    if (!devices_ || !devices_->contains(identifier)) {
      // Ids start at 1, which leaves 0 free to mean "no wait" in a Wait.
      const auto id = nextWait_++;
      waits_[identifier].emplace(id, std::move(wake));
      ++waitCount_;
      return Wait(weak_from_this(), identifier, id);
    }
  }
  wake();
  return {};
}

std::size_t ConnectedAudioDevices::waiting() const {
  std::lock_guard lock(mutex_);
  return waitCount_;
}

void ConnectedAudioDevices::endWait(const QString& identifier, std::uint64_t id) {
  std::function<void()> dropped;  // destroyed outside the lock
  std::lock_guard lock(mutex_);
  const auto found = waits_.find(identifier);
  if (found == waits_.end()) return;
  const auto wait = found->second.find(id);
  // The entry is already gone when update() took it to wake it, so a handle dropped later changes
  // nothing.
  if (wait == found->second.end()) return;
  dropped = std::move(wait->second);
  found->second.erase(wait);
  --waitCount_;
  if (found->second.empty()) waits_.erase(found);
}

}  // namespace quorvel
