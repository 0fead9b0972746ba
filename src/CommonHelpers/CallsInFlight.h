#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace quorvel {

// The one-shot calls and lookups under way on the actor threads. Each is registered while it
// runs; at shutdown, before the actors and their threads stop, every one is cancelled and
// awaited, so that no completion (and no library thread's callback) touches the runtime after
// it is gone. Thread-safe.
class CallsInFlight {
  struct State;

 public:
  // Held by a call (and by each callback a library thread still holds for it) until it has
  // finished: the call counts as in flight until the last copy is released. Release the copy a
  // library thread holds last, after everything else that thread holds for the call.
  class Registration {
   public:
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

   private:
    friend class CallsInFlight;
    Registration(std::shared_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
    std::shared_ptr<State> state_;
    std::uint64_t id_;
  };

  struct Outcome {
    std::size_t cancelled = 0;     // calls in flight when the cancellation began
    std::size_t stillRunning = 0;  // of those, the ones that had not finished by the bound
  };

  CallsInFlight();
  ~CallsInFlight();
  CallsInFlight(const CallsInFlight&) = delete;
  CallsInFlight& operator=(const CallsInFlight&) = delete;

  // Registers a call. `cancel` asks it to end early: it runs at most once, on the thread that
  // shuts down, while the registry is locked, so it must only hand the request over (post to
  // the call's strand, cancel a gRPC context) and never finish the call itself. None once the
  // cancellation has begun: the call must not start then.
  std::shared_ptr<Registration> add(std::function<void()> cancel);

  // Cancels every call in flight and waits until each has finished, at most `bound`. From the
  // first call on, new calls are refused. Call it while the actor threads still run.
  Outcome cancelAndAwait(std::chrono::milliseconds bound);

  std::size_t count() const;
  // Whether the cancellation has begun: a call cancelled since was ended by the quit.
  bool closed() const;

 private:
  // Shared with the registrations, so that the last one may be released on a library thread
  // after the registry itself is gone.
  struct State {
    std::mutex mutex;
    std::condition_variable finished;
    std::map<std::uint64_t, std::function<void()>> calls;
    std::uint64_t nextID = 0;
    bool closed = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace quorvel
