#include "SpeechClient/HelperProcess.h"

#include "CommonHelpers/ChildProgram.h"
#include "Logging/StderrLogLine.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/redirect_error.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {

namespace asio = boost::asio;

QString HelperProcess::Exit::description() const {
  return signaled ? QStringLiteral("signal %1").arg(code) : QStringLiteral("exit status %1").arg(code);
}

// The child's pid and how it ended; reaping is guarded so the exit watch and a
// terminating thread never both wait for it.
struct HelperProcess::Child {
  pid_t pid = -1;
  mutable std::mutex mutex;
  std::optional<Exit> exit;

  // Reaps the child when it has ended. True once reaped (by this call or before).
  bool tryReap(bool block = false) {
    std::lock_guard lock(mutex);
    if (exit) return true;
    int status = 0;
    pid_t result;
    do {
      result = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return false;
    if (result < 0) {
      // Reaped by someone else (it cannot be found any more): it is gone either way.
      exit = Exit{false, -1};
      return true;
    }
    exit = WIFSIGNALED(status) ? Exit{true, WTERMSIG(status)} : Exit{false, WEXITSTATUS(status)};
    return true;
  }
};

namespace {

// Logs what a pipe carries, one message per line; ends at end of file.
class PipeLogger : public std::enable_shared_from_this<PipeLogger> {
 public:
  PipeLogger(const ActorRuntime::Strand& strand, int fd, std::shared_ptr<spdlog::logger> log, bool errors)
      : pipe_(strand, fd), log_(std::move(log)), errors_(errors) {}

  void read() {
    pipe_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](boost::system::error_code ec,
                                                                               std::size_t size) {
      if (ec || size == 0) {
        self->flush();
        return;
      }
      self->pending_.append(self->buffer_.data(), size);
      self->emitLines();
      self->read();
    });
  }

 private:
  void emitLines() {
    std::size_t start = 0;
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', start)) {
      logLine(pending_.substr(start, end - start));
      start = end + 1;
    }
    pending_.erase(0, start);
    // A line without an end is logged in pieces rather than held forever.
    if (pending_.size() > 8192) flush();
  }
  void flush() {
    if (!pending_.empty()) logLine(pending_);
    pending_.clear();
  }
  // An entry of the child's own log keeps the level it carries; other output is logged as
  // output (info) or error.
  void logLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return;
    if (auto entry = StderrLogLine::parse(line)) {
      log_->log(entry->level, "[{}] {}", entry->category, entry->message);
    } else {
      log_->log(errors_ ? spdlog::level::err : spdlog::level::info, "{}", line);
    }
  }

  asio::posix::stream_descriptor pipe_;
  std::shared_ptr<spdlog::logger> log_;
  bool errors_;
  std::array<char, 4096> buffer_{};
  std::string pending_;
};

// Waits for the child's pidfd to become readable (the child ended), reaps it and reports.
class ExitWatch : public std::enable_shared_from_this<ExitWatch> {
 public:
  ExitWatch(const ActorRuntime::Strand& strand, int pidfd, std::shared_ptr<void> child,
            std::function<bool()> reap, std::function<void()> report)
      : pidfd_(strand, pidfd), child_(std::move(child)), reap_(std::move(reap)), report_(std::move(report)) {}

  void watch() {
    pidfd_.async_wait(asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](
                                                                     boost::system::error_code ec) {
      if (ec == asio::error::operation_aborted) return;
      if (!self->reap_()) {
        self->watch();
        return;
      }
      self->report_();
    });
  }

 private:
  asio::posix::stream_descriptor pidfd_;
  std::shared_ptr<void> child_;
  std::function<bool()> reap_;
  std::function<void()> report_;
};

}  // namespace

tl::expected<std::unique_ptr<HelperProcess>, SpeechClientError> HelperProcess::launch(
    ActorRuntime::Strand strand, const QString& executable, const QStringList& arguments,
    std::shared_ptr<spdlog::logger> outputLog, std::function<void(Exit)> onExit, std::chrono::milliseconds stopBound,
    const std::vector<std::string>& environment) {
  using Kind = SpeechClientError::Kind;
  const std::string path = executable.toStdString();
  if (::access(path.c_str(), X_OK) != 0) return tl::unexpected(SpeechClientError::of(Kind::noExecutableProcessFound));

  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return tl::unexpected(SpeechClientError::of(Kind::launchFailed, strerror(errno)));
  if (::pipe2(err, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(out[0]);
    ::close(out[1]);
    return tl::unexpected(SpeechClientError::of(Kind::launchFailed, strerror(error)));
  }

  std::vector<std::string> programArguments;
  for (const auto& argument : arguments) programArguments.push_back(argument.toStdString());
  const auto spawned = ChildProgram::spawn(path, programArguments, {out[1], err[1]}, environment);
  ::close(out[1]);
  ::close(err[1]);
  if (!spawned) {
    ::close(out[0]);
    ::close(err[0]);
    return tl::unexpected(SpeechClientError::of(Kind::launchFailed, strerror(spawned.error())));
  }
  const pid_t pid = *spawned;

  auto child = std::make_shared<Child>();
  child->pid = pid;
  std::make_shared<PipeLogger>(strand, out[0], outputLog, false)->read();
  std::make_shared<PipeLogger>(strand, err[0], outputLog, true)->read();

  auto report = [child, onExit = std::move(onExit)] {
    if (onExit) onExit(*child->exit);
  };
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    // Without a way to notice its end the helper could outlive its channel: do not keep it.
    const int error = errno;
    ::kill(pid, SIGKILL);
    child->tryReap(true);
    return tl::unexpected(SpeechClientError::of(Kind::launchFailed, strerror(error)));
  }
  std::make_shared<ExitWatch>(strand, pidfd, child, [child] { return child->tryReap(); }, std::move(report))->watch();
  return std::unique_ptr<HelperProcess>(new HelperProcess(std::move(strand), std::move(child), stopBound));
}

HelperProcess::HelperProcess(ActorRuntime::Strand strand, std::shared_ptr<Child> child,
                             std::chrono::milliseconds stopBound)
    : strand_(std::move(strand)), child_(std::move(child)), stopBound_(stopBound) {}

HelperProcess::~HelperProcess() { terminateBlocking(Clock::now() + stopBound_); }

pid_t HelperProcess::pid() const { return child_->pid; }

std::optional<HelperProcess::Exit> HelperProcess::exit() const {
  std::lock_guard lock(child_->mutex);
  return child_->exit;
}

asio::awaitable<void> HelperProcess::terminate(Clock::time_point killAt) {
  if (child_->tryReap()) co_return;
  // The pid is still ours until it is reaped, so signalling it cannot hit another process.
  ::kill(child_->pid, SIGTERM);
  asio::steady_timer timer(strand_);
  boost::system::error_code ignored;
  bool killed = false;
  while (!child_->tryReap()) {
    if (!killed && Clock::now() >= killAt) {
      ::kill(child_->pid, SIGKILL);
      killed = true;
    }
    if (killed && Clock::now() >= killAt + std::chrono::seconds(5)) {
      child_->tryReap(true);
      break;
    }
    timer.expires_after(std::chrono::milliseconds(10));
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

void HelperProcess::kill() {
  // Under the reaping lock the pid cannot have been reaped and reused meanwhile.
  std::lock_guard lock(child_->mutex);
  if (!child_->exit) ::kill(child_->pid, SIGKILL);
}

void HelperProcess::terminateBlocking(Clock::time_point killAt) {
  if (child_->tryReap()) return;
  ::kill(child_->pid, SIGTERM);
  while (!child_->tryReap()) {
    if (Clock::now() >= killAt) {
      ::kill(child_->pid, SIGKILL);
      child_->tryReap(true);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quorvel
