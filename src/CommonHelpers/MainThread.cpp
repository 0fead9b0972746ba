#include "CommonHelpers/MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace quorvel {

void postToMain(std::function<void()> fn) {
  auto* app = QCoreApplication::instance();
  if (!app) return;  // no event loop: nothing can run it (process shutting down)
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void postToMain(QObject* context, std::function<void()> fn) {
  if (!context) return;
  // invokeMethod with a context object drops the call when the object dies first.
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

bool isMainThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace quorvel
