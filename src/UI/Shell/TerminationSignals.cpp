#include "UI/Shell/TerminationSignals.h"

#include "Logging/Logging.h"

#include <QCoreApplication>
#include <QEvent>

#include <cerrno>
#include <future>
#include <memory>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel {
namespace {

// The write end for the signal handler; a handler can reach nothing else.
volatile sig_atomic_t gWriteFd = -1;

void onSignal(int signalNumber) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  if (gWriteFd >= 0) [[maybe_unused]] auto written = ::write(gWriteFd, &byte, 1);
  errno = saved;
}

// How long the overdue action may take before the process ends without it.
constexpr std::chrono::milliseconds kOverdueActionBound{1000};

// The byte that tells the watching thread this object is going.
constexpr unsigned char kStop = 0;

const QEvent::Type kTerminationEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// A signal received, on its way to the main thread.
class TerminationEvent : public QEvent {
 public:
  explicit TerminationEvent(int signalNumber) : QEvent(kTerminationEventType), signalNumber_(signalNumber) {}
  int signalNumber() const { return signalNumber_; }

 private:
  int signalNumber_;
};

}  // namespace

bool TerminationSignals::event(QEvent* event) {
  if (event->type() != kTerminationEventType) return QObject::event(event);
  emit terminationRequested(static_cast<TerminationEvent*>(event)->signalNumber());
  return true;
}

std::chrono::milliseconds TerminationSignals::quitBoundFromEnvironment() {
  bool ok = false;
  const qint64 value = qEnvironmentVariable(kQuitBoundVariable).toLongLong(&ok);
  return ok && value > 0 ? std::chrono::milliseconds(value) : kQuitBound;
}

TerminationSignals::TerminationSignals(std::chrono::milliseconds quitBound, QObject* parent)
    : QObject(parent), quitBound_(quitBound) {
  if (gWriteFd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) {
    Logging::logger("App")->warn("Termination signals are not handled: cannot make the signal pipe");
    return;
  }
  ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
  gWriteFd = fds_[1];
  watcher_ = std::thread([this] { watch(); });

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  if (!watcher_.joinable()) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  gWriteFd = -1;
  {
    std::lock_guard lock(mutex_);
    destroying_ = true;
  }
  ending_.notify_all();
  [[maybe_unused]] auto written = ::write(fds_[1], &kStop, 1);
  watcher_.join();
  if (bound_.joinable()) bound_.join();
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void TerminationSignals::watch() {
  for (;;) {
    unsigned char byte = 0;
    const auto got = ::read(fds_[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || byte == kStop) return;
    received_ = true;
    // Ahead of work queued earlier (a large file's opening), which a quit need not wait for.
    QCoreApplication::postEvent(this, new TerminationEvent(byte), Qt::HighEventPriority);
    Logging::logger("App")->info("Received signal {}; quitting", static_cast<int>(byte));
    if (!bound_.joinable()) bound_ = std::thread([this] { enforceBound(); });
  }
}

void TerminationSignals::enforceBound() {
  std::unique_lock lock(mutex_);
  if (ending_.wait_for(lock, quitBound_, [this] { return destroying_; })) return;
  const auto log = Logging::logger("App");
  log->error("Quitting took longer than {} ms; saving what is stored and ending now", quitBound_.count());
  if (overdue_) {
    // A save that hangs (a stalled disk, a lock the stuck main thread holds) cannot hold the
    // end either. The lock on this object stays taken, so what the action uses stays alive.
    auto finished = std::make_shared<std::promise<void>>();
    auto done = finished->get_future();
    std::thread([action = overdue_, finished] {
      action();
      finished->set_value();
    }).detach();
    if (done.wait_for(kOverdueActionBound) != std::future_status::ready) {
      log->error("Saving did not finish within {} ms; ending without it", kOverdueActionBound.count());
    }
  }
  Logging::flushAll();
  ::_exit(kOverdueExitStatus);
}

void TerminationSignals::setOverdueAction(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  overdue_ = std::move(action);
}

}  // namespace quorvel

#include "moc_TerminationSignals.cpp"
