#pragma once

#include <QCoreApplication>
#include <QFuture>

#include "support/TestSupport.h"

namespace quorvel::test {

// Runs every queued main-thread call, including the ones those calls queue in turn.
inline void runQueuedCalls() {
  for (int round = 0; round < 5; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

template <typename T>
T awaitResult(QFuture<T> future, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  if (!waitUntil([&] { return future.isFinished(); }, timeout)) return T{};
  return future.result();
}

}  // namespace quorvel::test
