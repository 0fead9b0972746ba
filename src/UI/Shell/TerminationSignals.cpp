#include "UI/Shell/TerminationSignals.h"

#include "Diagnostics/Logging.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (gWriteFd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) {
    Logging::logger("App")->warn("Termination signals are not handled: cannot make the signal pipe");
    return;
  }
  ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
  gWriteFd = fds_[1];
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  if (!notifier_) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  gWriteFd = -1;
  notifier_.reset();
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void TerminationSignals::readSignal() {
  unsigned char byte = 0;
  while (::read(fds_[0], &byte, 1) == 1) {
    Logging::logger("App")->info("Received signal {}; quitting", static_cast<int>(byte));
    emit terminationRequested(static_cast<int>(byte));
  }
}

}  // namespace quorvel

#include "moc_TerminationSignals.cpp"
