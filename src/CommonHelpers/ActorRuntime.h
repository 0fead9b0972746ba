#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <memory>
#include <thread>
#include <vector>

class QObject;

namespace quorvel {

// The shared io_context on which every actor's strand runs, with its small
// thread pool. The application owns one; tests make their own.
// Calls its threads queue on the main thread (postToMain) are dropped when it is destroyed,
// before its executors go: a queued call may hold a strand. Destroy it on the thread that
// made it.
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

  // Stops the loop and joins the threads; handlers still queued are dropped.
  // Idempotent; the destructor calls it.
  void stop();

 private:
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<Executor> workGuard_;
  std::vector<std::thread> threads_;
  // Owns the main-thread calls queued from threads_; destroyed before context_.
  std::unique_ptr<QObject> mainCalls_;
};

}  // namespace quorvel
