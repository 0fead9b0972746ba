#pragma once

#include "CommonHelpers/ClockTimer.h"
#include "UI/Transcript/ScrollRequest.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvel {

// The one hand-over between the senders of automatic scrolls and the list: one slot that
// keeps only the newest pending request, taken on a later turn of the event loop and
// followed by a 50 ms pause, so bursts collapse into at most one scroll per pause. A request
// taken while keep-current is off is dropped. Main thread only.
class ScrollRequestQueue : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kPause{50};

  explicit ScrollRequestQueue(QObject* parent = nullptr);

  // The clock of the pause; it outlives the queue.
  void setClock(MainThreadClock& clock) { pause_.setClock(clock); }

  // Starts a fresh queue (an earlier one is stopped and its pending request dropped).
  void start(std::function<bool()> keepCurrent, std::function<void(const ScrollRequest&)> perform);
  // Drops the pending request; later requests are dropped until the next start.
  void stop();
  bool isRunning() const { return running_; }
  // Replaces the pending request; dropped while not running.
  void send(const ScrollRequest& request);

  const std::optional<ScrollRequest>& pending() const { return pending_; }
  bool isPausing() const { return pause_.isActive(); }

 private:
  void scheduleTake();
  void take();

  std::function<bool()> keepCurrent_;
  std::function<void(const ScrollRequest&)> perform_;
  std::optional<ScrollRequest> pending_;
  ClockTimer pause_{[this] { take(); }};
  bool running_ = false;
  bool takeScheduled_ = false;
  quint64 generation_ = 0;
};

}  // namespace quorvel
