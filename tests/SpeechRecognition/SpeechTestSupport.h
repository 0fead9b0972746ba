#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "support/AwaitSupport.h"
#include "SpeechRecognition/SpeechRecognizer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace quorvel::test {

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
