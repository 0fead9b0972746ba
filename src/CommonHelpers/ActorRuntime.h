#pragma once

#include "CommonHelpers/CallsInFlight.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <thread>
#include <vector>

namespace quorvel {

// The shared io_context on which every actor's strand runs, with its small thread pool; the application owns one.
// Destroyed (on the thread that made it), it first drops the main-thread calls its threads queued: they may hold strands.
class ActorRuntime {
 public:
  using Executor = boost::asio::io_context::executor_type;
  using Strand = boost::asio::strand<Executor>;

  explicit ActorRuntime(unsigned threadCount = 2);
  ~ActorRuntime();
  ActorRuntime(const ActorRuntime&) = delete;
  ActorRuntime& operator=(const ActorRuntime&) = delete;

  boost::asio::io_context& context() { return context_; }
  Executor executor() { return context_.get_executor(); }
  Strand makeStrand() { return boost::asio::make_strand(context_); }

  // How long quitting waits for the calls in flight to finish once cancelled.
  static constexpr std::chrono::seconds kCallsInFlightBound{2};

  // The one-shot calls and lookups whose completions run on this runtime's strands.
  CallsInFlight& callsInFlight() { return calls_; }

  // Cancels the calls in flight and waits for them (see CallsInFlight), then stops the loop
  // and joins the threads; handlers still queued are dropped. Idempotent; the destructor
  // calls it. Quitting cancels the calls itself earlier, in its own order.
  void stop();
  // After stop: nothing runs the strands any more, so whoever touches an actor's state owns it.
  bool stopped() const;
  static bool stopped(const Strand& strand);

 private:
  boost::asio::io_context context_;
  CallsInFlight calls_;
  boost::asio::executor_work_guard<Executor> workGuard_;
  std::vector<std::thread> threads_;
};

}  // namespace quorvel
