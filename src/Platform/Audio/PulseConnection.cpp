/*
 * Runs a libpulse context on its own loop thread and keeps replacing it until the server is back.
 * onContextState sees a loss and arms a timer, whose callback builds a fresh context. Two flags
 * together tell whether the server is usable: connected_ follows the context's state, answering_
 * drops when a request times out and rises when a probe is answered. Other threads take the loop
 * lock, start a request and sleep in runOperation or waitUntil; callbacks change the state and
 * signal, so the sleepers check again.
 */
#include "Platform/Audio/PulseConnection.h"

#include "Logging/Logging.h"

#include <pulse/error.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

namespace quorvel {

namespace {
// Never destroyed: the loop thread runs on while the process exits, and a server lost just
// then is still logged after the static objects (the log registry among them) are gone.
const std::shared_ptr<spdlog::logger>& log() {
  static const auto* logger = new std::shared_ptr<spdlog::logger>(Logging::logger("PulseAudio"));
  return *logger;
}
}  // namespace

std::shared_ptr<PulseConnection> PulseConnection::create(const std::string& applicationName,
                                                         const std::string& server) {
  // The constructor is private, where std::make_shared cannot reach it, hence the plain new.
  std::shared_ptr<PulseConnection> connection(new PulseConnection(applicationName, server));
  connection->start();
  return connection;
}

PulseConnection::PulseConnection(std::string applicationName, std::string server)
    : applicationName_(std::move(applicationName)), server_(std::move(server)) {
  loop_ = pa_threaded_mainloop_new();
}

void PulseConnection::start() {
  // Without a loop no context is ever made, so Lock takes nothing and readyContext stays null.
  if (!loop_) {
    log()->error("Cannot create the audio server main loop");
    return;
  }
  pa_threaded_mainloop_set_name(loop_, "pulse-loop");
  {
    pa_threaded_mainloop_lock(loop_);
    connectContext();
    pa_threaded_mainloop_unlock(loop_);
  }
  if (pa_threaded_mainloop_start(loop_) < 0) log()->error("Cannot start the audio server main loop");
}

PulseConnection::~PulseConnection() {
  close();
  if (loop_) pa_threaded_mainloop_free(loop_);
}

void PulseConnection::close() {
  // Stopping waits for the loop thread to end, so a call from that thread would wait for itself.
  if (!loop_ || inLoopThread()) return;
  pa_threaded_mainloop_lock(loop_);
  // From here on connectContext and scheduleRetry do nothing, and waitForFirstAttempt returns.
  shuttingDown_ = true;
  if (retryEvent_) {
    pa_threaded_mainloop_get_api(loop_)->time_free(retryEvent_);
    retryEvent_ = nullptr;
  }
  if (context_) {
    // The callbacks go first: disconnecting ends the context, which onContextState would log and
    // report as a loss.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  connected_ = false;
  // Whoever waits on the loop finds it closed rather than waiting for a server.
  signal();
  // Unlocked before the stop, because the loop thread needs the lock to finish.
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
}

// locked_ keeps the choice made here, so the destructor undoes just what this object locked.
PulseConnection::Lock::Lock(PulseConnection& connection)
    : loop_(connection.loop_), locked_(loop_ && !pa_threaded_mainloop_in_thread(loop_)) {
  if (locked_) pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock() {
  if (locked_) pa_threaded_mainloop_unlock(loop_);
}

bool PulseConnection::inLoopThread() const {
  return loop_ && pa_threaded_mainloop_in_thread(loop_);
}

// A hung server leaves the context READY, so the state alone is not enough; answering_ turns
// callers away.
pa_context* PulseConnection::readyContext() const {
  if (!context_ || !answering_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return nullptr;
  return context_;
}

// Reads the context's last error, so it has to be called before another request changes that. Only
// a timeout counts, since a refusal is itself an answer. While answering_ is already false it
// returns early, so one hang is reported once and starts one chain of probes.
void PulseConnection::requestFailed() {
  if (!context_ || pa_context_errno(context_) != PA_ERR_TIMEOUT || !answering_) return;
  if (pa_context_get_state(context_) != PA_CONTEXT_READY) return;  // a loss, told by the state callback
  answering_ = false;
  log()->warn("Audio server does not answer; no audio devices until it does");
  notifyListeners();
  probe();
}

// Asks the server something small; its answer, however late, ends the hang.
void PulseConnection::probe() {
  if (pa_operation* op = pa_context_get_server_info(context_, &PulseConnection::onProbe, this)) pa_operation_unref(op);
}

void PulseConnection::onProbe(pa_context* context, const pa_server_info* info, void* raw) {
  auto* self = static_cast<PulseConnection*>(raw);
  // An answer for a replaced context says nothing about the current one.
  if (context != self->context_ || self->answering_) return;
  // While the context is READY each failed probe sends the next; otherwise the chain ends here and
  // the reconnection takes over.
  if (!info) {
    // Timed out again: the server still hangs.
    if (pa_context_get_state(context) == PA_CONTEXT_READY) self->probe();
    return;
  }
  self->answering_ = true;
  log()->info("Audio server answers again");
  self->notifyListeners();
  self->signal();
}

void PulseConnection::signal() {
  pa_threaded_mainloop_signal(loop_, 0);
}

// Takes over the caller's reference and drops it, so the operation must not be used afterwards.
// The wait gives up the loop lock while it sleeps, which lets the loop thread finish the
// operation; state read before this call may have changed after it.
bool PulseConnection::runOperation(pa_operation* operation) {
  if (!operation) return false;
  pa_operation_set_state_callback(
      operation, [](pa_operation*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
      loop_);
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
  // DONE means that the operation ended, not that the server granted it; the result comes through
  // the operation's own callback.
  const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
  pa_operation_set_state_callback(operation, nullptr, nullptr);
  pa_operation_unref(operation);
  return done;
}

// `done` is tested with the lock held and before the first wait. Whatever makes it true must also
// call signal(), or the waiter sleeps on.
void PulseConnection::waitUntil(const std::function<bool()>& done) {
  while (!done()) pa_threaded_mainloop_wait(loop_);
}

void PulseConnection::connectContext() {
  if (shuttingDown_) return;
  // A failed context cannot be connected again, so each attempt starts with a new one.
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), applicationName_.c_str());
  if (!context_) {
    log()->error("Cannot create an audio server context");
    scheduleRetry();
    return;
  }
  pa_context_set_state_callback(context_, &PulseConnection::onContextState, this);
  pa_context_set_subscribe_callback(context_, &PulseConnection::onSubscription, this);
  // No autospawn: the server is the session's, we never start one ourselves.
  if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    // The state callback has seen FAILED and scheduled the retry already.
    firstAttemptSettled_ = true;
    signal();
    scheduleRetry();
  }
}

// The flag is not reset by a later loss, so callers after the first attempt pass straight through.
void PulseConnection::waitForFirstAttempt() {
  waitUntil([this] { return firstAttemptSettled_ || shuttingDown_; });
}

void PulseConnection::scheduleRetry() {
  // One timer at a time: the state callback and a failed connect may both ask, and get a single
  // retry.
  if (shuttingDown_ || retryEvent_) return;
  auto* api = pa_threaded_mainloop_get_api(loop_);
  struct timeval when;
  pa_gettimeofday(&when);
  pa_timeval_add(&when, 1'000'000);
  retryEvent_ = api->time_new(api, &when, &PulseConnection::onRetry, this);
}

void PulseConnection::onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* raw) {
  auto* self = static_cast<PulseConnection*>(raw);
  api->time_free(event);
  // Cleared before connecting, or a failure inside connectContext could not arm the next retry.
  self->retryEvent_ = nullptr;
  self->connectContext();
}

void PulseConnection::onContextState(pa_context* context, void* raw) {
  auto* self = static_cast<PulseConnection*>(raw);
  if (context != self->context_) return;
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      self->firstAttemptSettled_ = true;
      self->answering_ = true;
      const bool wasLost = self->lossLogged_;
      self->lossLogged_ = false;
      self->everConnected_ = true;
      self->connected_ = true;
      if (wasLost) log()->info("Audio server is available again");
      // A subscription belongs to its context, so each new connection has to ask again.
      pa_operation* op = pa_context_subscribe(
          context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE), nullptr, nullptr);
      if (op) pa_operation_unref(op);
      self->notifyListeners();
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
      self->firstAttemptSettled_ = true;
      self->answering_ = true;  // the loss is told instead
      // Tells a lost connection from an attempt that never succeeded. If five retries fail after a
      // loss, the listeners still hear of it once, and lossLogged_ keeps the log to one line.
      const bool wasConnected = self->connected_.exchange(false);
      if (!self->lossLogged_) {
        self->lossLogged_ = true;
        log()->warn("Audio server is not available ({}); no audio devices until it returns",
                    pa_strerror(pa_context_errno(context)));
      }
      if (wasConnected) self->notifyListeners();
      self->scheduleRetry();
      break;
    }
    default:
      break;
  }
  self->signal();
}

void PulseConnection::onSubscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* raw) {
  auto* self = static_cast<PulseConnection*>(raw);
  // The type packs the facility and the kind of event into one value; the mask drops the kind, so
  // new, changed and removed sources all notify.
  if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE) self->notifyListeners();
}

std::uint64_t PulseConnection::addListener(std::function<void()> onChange) {
  std::lock_guard lock(listenersMutex_);
  const auto id = nextListenerId_++;
  listeners_.emplace(id, std::move(onChange));
  return id;
}

void PulseConnection::removeListener(std::uint64_t id) {
  std::lock_guard lock(listenersMutex_);
  listeners_.erase(id);
}

// The mutex is not recursive, so a listener must not add or remove listeners during its call.
void PulseConnection::notifyListeners() {
  // Held during the calls, so a removed listener is never called afterwards.
  std::lock_guard lock(listenersMutex_);
  for (auto& [id, listener] : listeners_) listener();
}

}  // namespace quorvel
