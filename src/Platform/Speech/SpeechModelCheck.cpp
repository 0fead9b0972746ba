#include "Platform/Speech/SpeechModelCheck.h"

#include "Platform/Speech/SpeechModelCatalog.h"

#include <pocketsphinx.h>

#include <QDir>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace quorvel {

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

bool SpeechModelCheck::loadsInChild(const SpeechModel& model) {
  const QByteArray hmm = model.acousticModelDirectory.toLocal8Bit();
  const QByteArray lm = model.languageModelFile.toLocal8Bit();
  const QByteArray dict = model.dictionaryFile.toLocal8Bit();
  const pid_t child = ::fork();
  if (child < 0) return true;  // cannot tell: the load itself will say
  if (child == 0) {
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), "-logfn", "/dev/null", nullptr);
    ps_decoder_t* decoder = config != nullptr ? ps_init(config) : nullptr;
    ::_exit(decoder != nullptr ? 0 : 3);
  }
  // A model loads in well under a second; one that takes a minute is not usable either.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return true;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<QString> SpeechModelCheck::problem(const SpeechModel& model) {
  const QString stamp = stampOf(model);
  std::lock_guard lock(mutex_);
  const auto known = answers_.find(model.acousticModelDirectory);
  if (known != answers_.end() && known->second.stamp == stamp) return known->second.problem;
  std::optional<QString> problem;
  if (!loadsInChild(model)) {
    problem = QStringLiteral("The speech recognition model for %1 in %2 is damaged and cannot be loaded. Reinstall the "
                             "package %3.")
                  .arg(model.localeIdentifier, QFileInfo(model.acousticModelDirectory).path(),
                       SpeechModelCatalog::packageFor(model.localeIdentifier));
  }
  answers_[model.acousticModelDirectory] = Answer{stamp, problem};
  return problem;
}

}  // namespace quorvel
