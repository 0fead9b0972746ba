#include "CommonHelpers/ActorRuntime.h"

#include "CommonHelpers/MainThread.h"

#include <QCoreApplication>
#include <QObject>

#include <algorithm>

namespace quorvel {

ActorRuntime::ActorRuntime(unsigned threadCount)
    : context_(static_cast<int>(std::max(1u, threadCount))),
      workGuard_(context_.get_executor()),
      mainCalls_(std::make_unique<QObject>()) {
  // Queued calls are delivered in their owner's thread: the main one.
  if (auto* app = QCoreApplication::instance()) mainCalls_->moveToThread(app->thread());
  threadCount = std::max(1u, threadCount);
  threads_.reserve(threadCount);
  for (unsigned i = 0; i < threadCount; ++i) {
    threads_.emplace_back([this, owner = mainCalls_.get()] {
      setMainCallOwnerOfThisThread(owner);
      context_.run();
    });
  }
}

ActorRuntime::~ActorRuntime() {
  stop();
  // No thread of ours queues anything now; the calls still queued go while our executors
  // (and the strands they may hold) are still valid.
  mainCalls_.reset();
}

void ActorRuntime::stop() {
  workGuard_.reset();
  context_.stop();
  for (auto& thread : threads_) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }
  threads_.clear();
}

}  // namespace quorvel
