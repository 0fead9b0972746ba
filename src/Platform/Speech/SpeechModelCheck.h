#pragma once

#include "Platform/Speech/SpeechModel.h"
#include "Platform/Speech/SpeechModelProblem.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace quorvel {

// Whether the recogniser can load a model. PocketSphinx ends the whole process on some
// broken model files instead of reporting them, so each model is first loaded by a checking
// program of its own (started afresh, never a fork of this process) within a bound; the
// answer is kept until the model's files change. No lock is held while a check runs: a
// check of one model never holds up another's, and callers asking for a model under check
// wait for that check's answer. Thread-safe.
class SpeechModelCheck {
 public:
  // Loading Debian's model takes about a second alone, but eight on a machine where a dozen
  // programs load at once: the bound only catches a load that hangs. A model that takes longer
  // is not used, and is checked again at the next start.
  static constexpr std::chrono::milliseconds kBound{90000};

  // `program` is run with the check's arguments (see runIfAsked).
  explicit SpeechModelCheck(QString program, std::chrono::milliseconds bound = kBound);
  ~SpeechModelCheck();
  SpeechModelCheck(const SpeechModelCheck&) = delete;
  SpeechModelCheck& operator=(const SpeechModelCheck&) = delete;

  // The program is quitting: checks under way end at once, and later ones are not run, so no
  // thread that quitting waits for sits in a check.
  void stop();

  // Why the model cannot be loaded; nothing when it loads.
  std::optional<SpeechModelProblem> problem(const SpeechModel& model);

  // The checking program's side: when its command line asks for a check, it loads the model
  // and returns the status to end with at once (_exit); otherwise nothing.
  static std::optional<int> runIfAsked(int argc, const char* const* argv);

 private:
  struct Answer {
    QString stamp;  // sizes and modification times of the model's files
    std::optional<SpeechModelProblem> problem;
  };
  struct Outcome {
    std::optional<SpeechModelProblem> problem;
    bool conclusive = true;  // false: the check could not run, did not end in time or was killed
  };
  static QString stampOf(const SpeechModel& model);
  Outcome check(const SpeechModel& model) const;

  const QString program_;
  const std::chrono::milliseconds bound_;
  std::mutex mutex_;
  std::condition_variable checked_;
  std::map<QString, Answer> answers_;
  std::set<QString> checking_;
  std::atomic<bool> stopping_{false};
  const int stopped_;  // eventfd, readable once stop() was called
};

}  // namespace quorvel
