#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <memory>
#include <type_traits>
#include <utility>

namespace quorvel {

// Continuations tied to an object's lifetime. QFuture::then(context, ...) of Qt 6.4 still
// runs its continuation machinery when the context is gone first (a debug assertion, and
// undefined behaviour in a release build); a watcher owned by the context is destroyed with
// it, and its continuation with it.

// Calls `fn(result)` on `context`'s thread once the future has a result, unless `context` is
// gone by then. A future cancelled without a result calls nothing. Made on `context`'s thread.
template <class T, class F>
void onFinished(const QFuture<T>& future, QObject* context, F fn) {
  auto* watcher = new QFutureWatcher<T>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, fn = std::move(fn)]() mutable {
    watcher->deleteLater();
    const QFuture<T> finished = watcher->future();
    if (finished.resultCount() == 0) return;
    fn(finished.result());
  });
  watcher->setFuture(future);
}

// The future of `fn(result)`, run as onFinished runs it; cancelled when `context` is gone
// first or the future ends without a result.
template <class T, class F>
auto mappedOn(const QFuture<T>& future, QObject* context, F fn) -> QFuture<std::invoke_result_t<F, const T&>> {
  using Result = std::invoke_result_t<F, const T&>;
  auto promise = std::make_shared<QPromise<Result>>();
  promise->start();
  QFuture<Result> mapped = promise->future();
  onFinished(future, context, [promise, fn = std::move(fn)](const T& value) mutable {
    promise->addResult(fn(value));
    promise->finish();
  });
  return mapped;
}

}  // namespace quorvel
