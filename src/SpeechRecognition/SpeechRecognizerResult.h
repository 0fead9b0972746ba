#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// One recognised piece of text.
struct SpeechRecognizerResult {
  bool inProgress = false;  // the recogniser may still revise it; a final result is never in progress
  double timestamp = 0;     // seconds since 1970 at which the speech began
  QString text;
  // Set on a note about the input instead of text: true once it has delivered nothing for a
  // while, false when it delivers again.
  std::optional<bool> noInput{};

  // The note that the input stopped delivering altogether, or delivers again.
  static SpeechRecognizerResult inputNote(bool delivering);

  // "[12.5 : false] hello"
  QString description() const;

  bool operator==(const SpeechRecognizerResult&) const = default;
};

}  // namespace quorvel
