/*
 * Turns a boot-time timerfd into a Qt signal: start() arms the descriptor, a socket notifier
 * reports it readable, and onReadable() emits timeout(). A flag tells whether a wait is pending.
 * If the descriptor cannot be created, start() and stop() do nothing and the timer stays inactive.
 */
#include "Transcript/SuspendAwareTimer.h"

#include "Logging/Logging.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvel {

SuspendAwareTimer::SuspendAwareTimer(QObject* parent) : QObject(parent) {
  m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (m_fd < 0) {
    // Kernels without CLOCK_BOOTTIME timerfds are older than anything we run on.
    Logging::logger("Transcript")->error("Cannot create the auto-clear timer: {}", std::strerror(errno));
    return;
  }
  m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, &SuspendAwareTimer::onReadable);
}

SuspendAwareTimer::~SuspendAwareTimer() {
  // The notifier goes first, so it never watches a closed descriptor.
  m_notifier.reset();
  if (m_fd >= 0) ::close(m_fd);
}

void SuspendAwareTimer::start(double seconds) {
  if (m_fd < 0) return;
  // A zero time would disarm a timerfd instead of firing at once, hence the positive minimum.
  // Infinity also becomes the minimum, not the maximum.
  if (!std::isfinite(seconds) || seconds < kMinimumSeconds) seconds = kMinimumSeconds;
  if (seconds > kMaximumSeconds) seconds = kMaximumSeconds;
  double whole = 0;
  const double fraction = std::modf(seconds, &whole);
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(whole);
  spec.it_value.tv_nsec = static_cast<long>(std::llround(fraction * 1e9));
  // Rounding can reach a full second, which timerfd_settime rejects as nanoseconds: a fraction of
  // 0.9999999999 rounds to 1,000,000,000 and is carried as one more second and 0 ns.
  if (spec.it_value.tv_nsec >= 1'000'000'000L) {
    spec.it_value.tv_sec += 1;
    spec.it_value.tv_nsec -= 1'000'000'000L;
  }
  ::timerfd_settime(m_fd, 0, &spec, nullptr);
  m_active = true;
}

void SuspendAwareTimer::stop() {
  if (m_fd < 0) return;
  itimerspec spec{};
  ::timerfd_settime(m_fd, 0, &spec, nullptr);
  m_active = false;
}

void SuspendAwareTimer::onReadable() {
  std::uint64_t expirations = 0;
  // Re-arming or stopping resets the count, so a stale wake-up reads nothing.
  if (::read(m_fd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) return;
  if (!m_active) return;
  // Cleared before the signal, so a slot may call start() again and stay armed.
  m_active = false;
  emit timeout();
}

}  // namespace quorvel

#include "moc_SuspendAwareTimer.cpp"
