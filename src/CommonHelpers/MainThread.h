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

bool isMainThread();

}  // namespace quorvel
