#pragma once

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quorvel {

// The libpulse threaded main loop and its context. Keeps the context connected:
// when the server is missing or goes away it logs one line, tells the
// listeners, and tries again every second until the server is back. A server that
// is there but gives no answer (it hangs) counts as gone until it answers again.
class PulseConnection : public std::enable_shared_from_this<PulseConnection> {
 public:
  // `server` empty: the address PULSE_SERVER names, or the default.
  static std::shared_ptr<PulseConnection> create(const std::string& applicationName, const std::string& server = {});
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Disconnects from the server and ends the loop's thread; the connection stays closed
  // (no device, no capture, no retry) for whoever still holds it. Idempotent; off the loop
  // thread only. The destructor calls it.
  void close();

  // Holds the main-loop lock; does nothing on the loop's own thread, where the
  // lock is already held.
  class Lock {
   public:
    explicit Lock(PulseConnection& connection);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
    bool locked_;
  };

  bool inLoopThread() const;
  pa_threaded_mainloop* loop() const { return loop_; }
  // With the lock held: the context when it is ready and its server answers, else nullptr.
  pa_context* readyContext() const;
  // With the lock held, off the loop thread: waits until the first connection
  // attempt has succeeded or failed, so a lookup right after start-up does not
  // report "no devices" merely because the handshake is still under way.
  void waitForFirstAttempt();
  bool isConnected() const { return connected_.load() && answering_.load(); }
  // With the lock held: a request failed. When the server let it time out, it hangs: no
  // request waits for it any more (each would block its caller for libpulse's whole
  // timeout), the listeners hear of it, and they hear again once it answers.
  void requestFailed();

  // With the lock held, off the loop thread: waits for the operation to
  // finish; false when it was cancelled (the connection failed) or is null.
  bool runOperation(pa_operation* operation);
  // With the lock held, off the loop thread: waits until `done` holds.
  void waitUntil(const std::function<bool()>& done);
  // Wakes every waitUntil/runOperation (from callbacks on the loop thread).
  void signal();

  // `onChange` runs on the loop thread for each device event and for each
  // loss or return of the connection. Removal waits for a running call.
  std::uint64_t addListener(std::function<void()> onChange);
  void removeListener(std::uint64_t id);

 private:
  PulseConnection(std::string applicationName, std::string server);
  void start();
  void connectContext();  // loop thread or lock held
  void scheduleRetry();
  void notifyListeners();
  static void onContextState(pa_context* context, void* self);
  static void onSubscription(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                             void* self);
  static void onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);
  void probe();
  static void onProbe(pa_context* context, const pa_server_info* info, void* self);

  std::string applicationName_;
  std::string server_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;  // touched with the lock held
  pa_time_event* retryEvent_ = nullptr;
  bool lossLogged_ = false;
  bool everConnected_ = false;
  bool firstAttemptSettled_ = false;
  bool shuttingDown_ = false;
  std::atomic<bool> connected_{false};
  std::atomic<bool> answering_{true};  // false from a timed-out request until the server answers

  std::mutex listenersMutex_;
  std::map<std::uint64_t, std::function<void()>> listeners_;
  std::uint64_t nextListenerId_ = 1;
};

}  // namespace quorvel
