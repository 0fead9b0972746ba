#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "SpeechRecognition/SpeechRecognizer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace quorvel::test {

// Runs a coroutine on the runtime and waits for its value.
template <typename T>
T await(ActorRuntime& runtime, boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(runtime.executor(), std::move(task), boost::asio::use_future).get();
}
inline void await(ActorRuntime& runtime, boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(runtime.executor(), std::move(task), boost::asio::use_future).get();
}

struct CollectedResults {
  std::vector<SpeechRecognizerResult> results;
  bool ended = false;
  std::optional<SpeechRecognizerError> error;

  std::vector<SpeechRecognizerResult> finals() const;
  QString finalText() const;  // the finals joined by spaces
};

// Reads the stream until it ends or `timeout` passes without a new element.
CollectedResults collect(SpeechResultStream& stream, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Word error rate of `hypothesis` against `reference` (Levenshtein over words / reference words).
double wordErrorRate(const QStringList& reference, const QStringList& hypothesis);
QStringList words(const QString& text);

}  // namespace quorvel::test
