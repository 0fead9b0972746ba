#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace quorvel {

// Queues fn on the Qt main thread's event loop. Results of actors and library
// threads reach main-thread objects only this way.
void postToMain(std::function<void()> fn);

// Same, but fn is dropped when `context` is destroyed before the call runs.
void postToMain(QObject* context, std::function<void()> fn);

// Calls queued by the two above from this thread belong to `owner` (a main-thread object)
// from now on, or to nobody again with nullptr: destroying the owner drops those that have
// not run. An actor runtime owns the calls of its threads, so none of them outlives the
// executors it may hold.
void setMainCallOwnerOfThisThread(QObject* owner);

bool isMainThread();

}  // namespace quorvel
