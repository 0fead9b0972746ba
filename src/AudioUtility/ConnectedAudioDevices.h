#pragma once

#include "Model/AudioDeviceDescriptor.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel {

class AudioInputFinder;

// The connected capture devices' input channels, for any thread, as the device watch last
// listed them; and who waits for a device to be connected. The watch follows the audio
// server's device events once for everybody, so a channel waiting for its device costs
// nothing until the list changes: no timer, no lookup of its own.
class ConnectedAudioDevices : public std::enable_shared_from_this<ConnectedAudioDevices> {
 public:
  using Inputs = std::vector<std::uint32_t>;
  using Lookup = std::function<std::optional<Inputs>(const QString& identifier)>;

  // Ends a wait when dropped; after that its wake never runs.
  class Wait {
   public:
    Wait() = default;
    Wait(std::weak_ptr<ConnectedAudioDevices> devices, QString identifier, std::uint64_t id);
    Wait(Wait&& other) noexcept;
    Wait& operator=(Wait&& other) noexcept;
    ~Wait();
    void reset();
    explicit operator bool() const { return id_ != 0; }

   private:
    std::weak_ptr<ConnectedAudioDevices> devices_;
    QString identifier_;
    std::uint64_t id_ = 0;
  };

  // `lookup` asks the audio server for one device; it answers only until the first list
  // arrives. None: until then no device counts as connected.
  static std::shared_ptr<ConnectedAudioDevices> create(Lookup lookup = {});
  virtual ~ConnectedAudioDevices() = default;

  // The device's input channel indexes; nothing when it is not connected.
  virtual std::optional<Inputs> inputs(const QString& identifier) const;
  // Whether the audio server answered the watch's last read; true until it was asked.
  bool serverReachable() const;
  // How often the audio server stopped answering so far (a restart of it counts once).
  std::uint64_t outages() const;

  // Applies a new list. Wakes whoever waits for a device of the list; everybody when the
  // server's reachability changed or this is the first list (their reason may differ now).
  void update(const std::vector<AudioDeviceDescriptor>& devices, bool serverReachable);
  // Takes the finder's list now (after a fresh read) and each time it changes. Main thread.
  void follow(AudioInputFinder& finder);
  // Has the followed finder read the audio server afresh; `done` runs once that read is
  // applied (on the main thread), or at once when nothing is followed. Any thread. Whoever
  // hears of the server or a device going first (a capture, a helper) asks before judging.
  virtual void lookAgain(std::function<void()> done);

  // `wake` runs once, on the thread that applied the list (or at once, on the caller's, when
  // the device is already listed), when the device may have been connected or the server's
  // reachability changed. It must only hand the news on, never block or wait here.
  [[nodiscard]] Wait waitFor(const QString& identifier, std::function<void()> wake);
  // How many waits are open.
  std::size_t waiting() const;

 protected:
  explicit ConnectedAudioDevices(Lookup lookup);

 private:
  void endWait(const QString& identifier, std::uint64_t id);

  const Lookup lookup_;
  mutable std::mutex mutex_;
  // Set by follow().
  QPointer<AudioInputFinder> followed_;
  // Nothing until the first list arrives.
  std::optional<std::map<QString, Inputs>> devices_;
  bool serverReachable_ = true;
  std::uint64_t outages_ = 0;
  std::uint64_t nextWait_ = 1;
  std::map<QString, std::map<std::uint64_t, std::function<void()>>> waits_;
  std::size_t waitCount_ = 0;
};

}  // namespace quorvel
