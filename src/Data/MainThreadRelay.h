#pragma once

#include "CommonHelpers/MainThread.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quorvel {

// `done` made callable from any thread: each call is queued to the main thread with copies of
// its arguments and reaches `done` only while `context` still lives (an answer that comes
// after the context is gone is dropped).
template <class... Args>
std::function<void(Args...)> mainThreadRelay(QObject* context, std::function<void(Args...)> done) {
  return [context = QPointer<QObject>(context), done = std::move(done)](Args... args) {
    postToMain([context, done, values = std::tuple<std::decay_t<Args>...>(std::forward<Args>(args)...)]() {
      if (context && done) std::apply(done, values);
    });
  };
}

}  // namespace quorvel
