#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace quorvel {

// A single-shot timer on the clock that keeps running while the machine sleeps
// (CLOCK_BOOTTIME through a timerfd), delivered on the owning thread's event loop.
// QTimer's clock stops during suspend, which would stretch a wait by the time asleep.
class SuspendAwareTimer : public QObject {
  Q_OBJECT

 public:
  explicit SuspendAwareTimer(QObject* parent = nullptr);
  ~SuspendAwareTimer() override;

  // Arms the timer `seconds` from now, replacing any pending wait. Waits are clamped to
  // [kMinimumSeconds, kMaximumSeconds]; a non-finite wait counts as the minimum.
  void start(double seconds);
  // Cancels the pending wait; timeout() will not be emitted for it.
  void stop();
  bool isActive() const { return m_active; }

  static constexpr double kMinimumSeconds = 0.001;
  static constexpr double kMaximumSeconds = 10.0 * 365 * 24 * 3600;

 signals:
  void timeout();

 private:
  void onReadable();

  int m_fd = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
  bool m_active = false;
};

}  // namespace quorvel
