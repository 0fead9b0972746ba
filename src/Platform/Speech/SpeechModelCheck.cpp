/*
 * Finds out whether a model loads by having a child process load it, and remembers the verdict.
 * problem answers from answers_ while the files' stamp still matches; otherwise it runs check with
 * the lock released and stores a conclusive result. check starts the program, waits until it ends,
 * the bound passes or stop is called, and interprets the ending. runIfAsked is the child's half:
 * it reads the arguments in the order check writes them, so the two must change together.
 */
#include "Platform/Speech/SpeechModelCheck.h"

#include "CommonHelpers/ChildProgram.h"
#include "Platform/Speech/SpeechAnalyzer.h"
#include "Platform/Speech/SpeechModelCatalog.h"

#include <QDir>
#include <QFileInfo>

#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quorvel {

namespace {

constexpr std::string_view kCheckArgument = "--check-speech-model";
// The checking program's statuses; any other ending (PocketSphinx's own exit, a signal)
// means the model is damaged too.
constexpr int kLoads = 0;
constexpr int kDoesNotLoad = 3;

// Identifies a model by its paths alone, so locale names that share the same files share one
// answer.
QString keyOf(const SpeechModel& model) {
  return model.acousticModelDirectory + QLatin1Char('\n') + model.languageModelFile + QLatin1Char('\n') +
         model.dictionaryFile;
}

}  // namespace

SpeechModelCheck::SpeechModelCheck(QString program, std::chrono::milliseconds bound)
    : program_(std::move(program)), bound_(bound), stopped_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SpeechModelCheck::~SpeechModelCheck() {
  if (stopped_ >= 0) ::close(stopped_);
}

void SpeechModelCheck::stop() {
  // Set before the descriptor is signalled, so that a check woken by it sees the flag and reports
  // quitting rather than a timeout.
  stopping_ = true;
  if (stopped_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stopped_, &one, sizeof one);
  }
}

// A missing file still adds an entry, with size 0, so its later arrival changes the stamp. Of the
// acoustic folder, only mdef and means are looked at.
QString SpeechModelCheck::stampOf(const SpeechModel& model) {
  QString stamp;
  const QDir acoustic(model.acousticModelDirectory);
  for (const QString& path : {acoustic.filePath(QStringLiteral("mdef")), acoustic.filePath(QStringLiteral("means")),
                              model.languageModelFile, model.dictionaryFile}) {
    const QFileInfo file(path);
    stamp += QStringLiteral("%1:%2:%3;").arg(path).arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch());
  }
  return stamp;
}

SpeechModelCheck::Outcome SpeechModelCheck::check(const SpeechModel& model) const {
  const auto inconclusive = [](QString why, bool lackOfMemory = false) {
    return Outcome{SpeechModelProblem{std::move(why), lackOfMemory}, false};
  };
  const auto quitting = [&] {
    return inconclusive(QStringLiteral("The speech recognition model for %1 is not checked: the application is quitting.")
                            .arg(model.localeIdentifier));
  };
  if (stopping_) return quitting();
  // With the program name these make six arguments, the count runIfAsked insists on.
  const auto started = ChildProgram::spawn(
      program_.toStdString(),
      {std::string(kCheckArgument), model.localeIdentifier.toStdString(), model.acousticModelDirectory.toStdString(),
       model.languageModelFile.toStdString(), model.dictionaryFile.toStdString()});
  if (!started) {
    return inconclusive(QStringLiteral("The speech recognition model for %1 cannot be checked: %2 cannot be started (%3).")
                            .arg(model.localeIdentifier, program_, QString::fromLocal8Bit(std::strerror(started.error()))));
  }
  const auto ending = ChildProgram::waitBounded(*started, bound_, stopped_);
  // No ending means either that stop was called or that the bound passed; the flag tells the two
  // apart.
  if (!ending && stopping_) return quitting();
  if (!ending) {
    return inconclusive(QStringLiteral("The speech recognition model for %1 did not load within %2 seconds and is not used.")
                            .arg(model.localeIdentifier)
                            .arg(bound_.count() / 1000.0));
  }
  // When signaled is set, code holds a signal number, so the flag has to be tested before code is
  // compared with a status. The empty Outcome has no problem and is conclusive by default, so
  // success is remembered.
  if (!ending->signaled && ending->code == kLoads) return {};
  // A broken model ends the check by itself (an exit or a crash); only the system kills it,
  // in practice for lack of memory, which says nothing about the model.
  if (ending->signaled && ending->code == SIGKILL) {
    return inconclusive(QStringLiteral("Not enough memory: the system ended the check of the speech recognition model "
                                       "for %1 for lack of memory.")
                            .arg(model.localeIdentifier),
                        true);
  }
  // Every other ending counts against the model and is conclusive, so the program is not started
  // again until a file changes. The path shown is the parent of the acoustic directory, which is
  // the model's own folder.
  return {SpeechModelProblem{QStringLiteral("The speech recognition model for %1 in %2 is damaged and cannot be loaded. "
                                            "Reinstall the package %3.")
                                 .arg(model.localeIdentifier, QFileInfo(model.acousticModelDirectory).path(),
                                      SpeechModelCatalog::packageFor(model.localeIdentifier))},
          true};
}

std::optional<SpeechModelProblem> SpeechModelCheck::problem(const SpeechModel& model) {
  const QString key = keyOf(model);
  // Taken before the check: if the files are replaced while it runs, the answer is stored under
  // the old stamp and the next call checks again.
  const QString stamp = stampOf(model);
  std::unique_lock lock(mutex_);
  // A woken caller looks again from the start. After a conclusive check it finds the answer; after
  // an inconclusive one nothing was stored, so it leaves the loop and runs a check itself.
  for (;;) {
    const auto known = answers_.find(key);
    if (known != answers_.end() && known->second.stamp == stamp) return known->second.problem;
    if (!checking_.contains(key)) break;
    checked_.wait(lock);
  }
  checking_.insert(key);
  lock.unlock();
  const auto outcome = check(model);
  lock.lock();
  checking_.erase(key);
  if (outcome.conclusive) answers_[key] = Answer{stamp, outcome.problem};
  // One condition variable serves all models, so every waiter is woken and looks for its own key.
  checked_.notify_all();
  return outcome.problem;
}

std::optional<int> SpeechModelCheck::runIfAsked(int argc, const char* const* argv) {
  // kCheckArgument is a string_view, so this compares text, not pointers. Nothing returned means
  // an ordinary start of the program.
  if (argc < 2 || argv[1] != kCheckArgument) return std::nullopt;
  if (argc != 6) return kDoesNotLoad;
  const SpeechModel model{QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5])};
  // The same load as a recogniser's; a broken file may end this process right here.
  return SpeechAnalyzer::create(model, SpeechAnalyzer::Options{}) ? kLoads : kDoesNotLoad;
}

}  // namespace quorvel
