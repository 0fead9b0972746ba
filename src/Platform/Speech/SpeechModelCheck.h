#pragma once

#include "Platform/Speech/SpeechModel.h"

#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace quorvel {

// Whether the recogniser can load a model. PocketSphinx ends the whole process on some
// broken model files instead of reporting them, so each model is first loaded in a
// child process; the answer is kept until the model's files change. Thread-safe.
class SpeechModelCheck {
 public:
  // Why the model cannot be loaded, in words for the user; nothing when it loads.
  std::optional<QString> problem(const SpeechModel& model);

 private:
  struct Answer {
    QString stamp;  // sizes and modification times of the model's files
    std::optional<QString> problem;
  };
  static QString stampOf(const SpeechModel& model);
  static bool loadsInChild(const SpeechModel& model);

  std::mutex mutex_;
  std::map<QString, Answer> answers_;
};

}  // namespace quorvel
