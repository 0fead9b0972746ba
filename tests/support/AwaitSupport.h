#pragma once

#include "CommonHelpers/ActorRuntime.h"

#include <utility>  // before asio: awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

namespace quorvel::test {

// Runs a coroutine on the runtime and waits for its value.
template <typename T>
T await(ActorRuntime& runtime, boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(runtime.executor(), std::move(task), boost::asio::use_future).get();
}
inline void await(ActorRuntime& runtime, boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(runtime.executor(), std::move(task), boost::asio::use_future).get();
}

}  // namespace quorvel::test
