#pragma once

#include <QString>

namespace quorvel {

// One recognised piece of text.
struct SpeechRecognizerResult {
  bool inProgress = false;  // the recogniser may still revise it; a final result is never in progress
  double timestamp = 0;     // seconds since 1970 at which the speech began
  QString text;

  // "[12.5 : false] hello"
  QString description() const;

  bool operator==(const SpeechRecognizerResult&) const = default;
};

}  // namespace quorvel
