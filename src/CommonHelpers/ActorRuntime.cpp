#include "CommonHelpers/ActorRuntime.h"

#include "CommonHelpers/MainThreadCallOwner.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <memory>

namespace quorvel {

namespace {

// Owns the calls the runtime's threads queue on the main thread (see postToMain). A service of
// the runtime's io_context, so that every runtime has its own.
class MainCallOwner : public boost::asio::execution_context::service {
 public:
  static inline boost::asio::execution_context::id id;

  explicit MainCallOwner(boost::asio::execution_context& context)
      : service(context), owner_(std::make_unique<QObject>()) {
    // Queued calls are delivered in their owner's thread: the main one.
    if (auto* app = QCoreApplication::instance()) owner_->moveToThread(app->thread());
  }

  QObject* owner() const { return owner_.get(); }

 private:
  // Drops the calls not yet run. The io_context shuts every service down before it destroys
  // any, so the strands those calls may hold are still valid here.
  void shutdown() override { owner_.reset(); }

  std::unique_ptr<QObject> owner_;
};

// Whether the runtime owning an io_context has stopped; a service, so that a strand can tell.
class RunState : public boost::asio::execution_context::service {
 public:
  static inline boost::asio::execution_context::id id;
  explicit RunState(boost::asio::execution_context& context) : service(context) {}
  std::atomic<bool> stopped{false};

 private:
  void shutdown() override {}
};

RunState& runStateOf(boost::asio::execution_context& context) { return boost::asio::use_service<RunState>(context); }

MainCallOwner& mainCallsOf(boost::asio::io_context& context) {
  return boost::asio::use_service<MainCallOwner>(static_cast<boost::asio::execution_context&>(context));
}

}  // namespace

ActorRuntime::ActorRuntime(unsigned threadCount)
    : context_(static_cast<int>(std::max(1u, threadCount))), workGuard_(context_.get_executor()) {
  runStateOf(context_);
  threadCount = std::max(1u, threadCount);
  threads_.reserve(threadCount);
  for (unsigned i = 0; i < threadCount; ++i) {
    threads_.emplace_back([this, owner = mainCallsOf(context_).owner()] {
      setMainCallOwnerOfThisThread(owner);
      context_.run();
    });
  }
}

// After the threads stop, context_'s end drops the main-thread calls they queued (see MainCallOwner).
ActorRuntime::~ActorRuntime() { stop(); }

void ActorRuntime::stop() {
  calls_.cancelAndAwait(kCallsInFlightBound);
  workGuard_.reset();
  context_.stop();
  for (auto& thread : threads_) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }
  threads_.clear();
  runStateOf(context_).stopped = true;
}

bool ActorRuntime::stopped() const {
  return runStateOf(const_cast<boost::asio::io_context&>(context_)).stopped.load();
}

bool ActorRuntime::stopped(const Strand& strand) {
  return runStateOf(strand.context()).stopped.load();
}

}  // namespace quorvel
