#include "CommonHelpers/MainThread.h"
#include "CommonHelpers/MainThreadCallOwner.h"

#include <QCoreApplication>
#include <QThread>

namespace quorvel {

namespace {

thread_local QObject* mainCallOwner = nullptr;

}  // namespace

void postToMain(std::function<void()> fn) {
  auto* app = QCoreApplication::instance();
  if (!app) return;  // no event loop: nothing can run it (process shutting down)
  // invokeMethod with a context object drops the call when the object dies first.
  QMetaObject::invokeMethod(mainCallOwner ? mainCallOwner : app, std::move(fn), Qt::QueuedConnection);
}

void postToMain(QObject* context, std::function<void()> fn) {
  if (!context) return;
  // A context of another thread keeps the call in its own thread.
  if (!mainCallOwner || context->thread() != mainCallOwner->thread()) {
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
    return;
  }
  // Dropped with either the context or the owner, whichever goes first.
  QMetaObject::invokeMethod(
      mainCallOwner, [context = QPointer<QObject>(context), fn = std::move(fn)] {
        if (context) fn();
      },
      Qt::QueuedConnection);
}

void setMainCallOwnerOfThisThread(QObject* owner) { mainCallOwner = owner; }

bool isMainThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace quorvel
