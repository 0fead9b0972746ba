/*
 * Stands in for an installed speech model with links to its files and a named pipe in place of
 * noisedict, so that a loading process blocks on the pipe. nextLoad takes the write end and finds
 * the reader through /proc; release writes the real bytes, closes the pipe and waits for that
 * reader to leave. holdLoadOf repeats the two until the wanted process is the reader. writer_ and
 * reader_ carry the load from nextLoad to release, so each load found needs its release before the
 * next search.
 */
#include "support/HeldModel.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::test {

using namespace std::chrono_literals;

HeldModel::HeldModel() {
  const QDir root(dir_.path());
  const QString acoustic = root.filePath(QStringLiteral("en-us/en-us"));
  const QDir debian(QStringLiteral("/usr/share/pocketsphinx/model/en-us"));
  ready_ = root.mkpath(acoustic) &&
           QFile::link(debian.filePath(QStringLiteral("en-us.lm.bin")), root.filePath(QStringLiteral("en-us/en-us.lm.bin"))) &&
           QFile::link(debian.filePath(QStringLiteral("cmudict-en-us.dict")),
                       root.filePath(QStringLiteral("en-us/cmudict-en-us.dict")));
  for (const auto& name : QDir(debian.filePath(QStringLiteral("en-us"))).entryList(QDir::Files)) {
    // The name must stay free, as mkfifo fails on a path that exists.
    if (name == QLatin1String("noisedict")) continue;
    ready_ = ready_ && QFile::link(debian.filePath(QStringLiteral("en-us/") + name), acoustic + QLatin1Char('/') + name);
  }
  pipe_ = acoustic + QStringLiteral("/noisedict");
  ready_ = ready_ && ::mkfifo(QFile::encodeName(pipe_).constData(), 0600) == 0;
}

HeldModel::~HeldModel() {
  if (writer_ >= 0) ::close(writer_);
}

std::optional<qint64> HeldModel::nextLoad() {
  if (!waitUntil([&] {
        // A non-blocking open for writing fails while no process has the pipe open for reading, so
        // success means that a load has begun.
        writer_ = ::open(QFile::encodeName(pipe_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer_ >= 0;
      }, 120s)) {
    return std::nullopt;
  }
  // A write end reports an error once no reader is left.
  const auto letGo = [&] {
    pollfd end{writer_, 0, 0};
    return ::poll(&end, 1, 0) > 0 && (end.revents & POLLERR);
  };
  qint64 reader = 0;
  waitUntil([&] { return (reader = holder()) != 0 || letGo(); }, 60s);
  reader_ = reader;
  return reader;
}

void HeldModel::release() {
  QFile noise(QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us/noisedict"));
  const QByteArray bytes = noise.open(QIODevice::ReadOnly) ? noise.readAll() : QByteArray();
  // An opener that let go makes this fail (EPIPE: the test ignores SIGPIPE), which is fine.
  [[maybe_unused]] const auto written = ::write(writer_, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  ::close(std::exchange(writer_, -1));
  // The next open must be the next load: the reader let go still reads what was written.
  if (const auto released = std::exchange(reader_, 0)) waitUntil([&] { return !holds(released); }, 30s);
}

bool HeldModel::holdLoadOf(qint64 pid) {
  const auto ignoredPipe = std::signal(SIGPIPE, SIG_IGN);
  bool held = false;
  for (int open = 0; open < 100 && !held; ++open) {
    const auto reader = nextLoad();
    if (!reader) break;
    held = *reader == pid;
    // The wanted load is left blocked with writer_ open: the caller lets it go with release.
    if (!held) release();
  }
  std::signal(SIGPIPE, ignoredPipe);
  return held;
}

qint64 HeldModel::holder() const {
  for (const auto& process : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 pid = process.toLongLong(&number);
    // This process has the pipe open too, for writing, and would otherwise find itself.
    if (number && pid != ::getpid() && holds(pid)) return pid;
  }
  return 0;
}

bool HeldModel::holds(qint64 pid) const {
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  // A descriptor on a pipe counts as a system file, which QDir lists only with this flag. A
  // process whose folder can't be read lists nothing and so counts as not holding it.
  for (const auto& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
    if (QFileInfo(fds.filePath(fd)).symLinkTarget() == pipe_) return true;
  }
  return false;
}

}  // namespace quorvel::test
