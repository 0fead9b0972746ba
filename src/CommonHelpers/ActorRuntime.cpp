#include "CommonHelpers/ActorRuntime.h"

#include <algorithm>

namespace quorvel {

ActorRuntime::ActorRuntime(unsigned threadCount)
    : context_(static_cast<int>(std::max(1u, threadCount))), workGuard_(context_.get_executor()) {
  threadCount = std::max(1u, threadCount);
  threads_.reserve(threadCount);
  for (unsigned i = 0; i < threadCount; ++i) {
    threads_.emplace_back([this] { context_.run(); });
  }
}

ActorRuntime::~ActorRuntime() { stop(); }

void ActorRuntime::stop() {
  workGuard_.reset();
  context_.stop();
  for (auto& thread : threads_) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }
  threads_.clear();
}

}  // namespace quorvel
