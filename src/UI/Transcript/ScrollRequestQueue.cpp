/*
 * Collapses bursts of scroll requests: send fills a single slot, a queued call takes it on a later
 * event-loop turn, and a performed scroll starts a pause whose end takes whatever arrived
 * meanwhile. A take that finds nothing performs no scroll and starts no pause, so the next send
 * schedules again. Requests are accepted only after start.
 */
#include "UI/Transcript/ScrollRequestQueue.h"

namespace quorvel {

ScrollRequestQueue::ScrollRequestQueue(QObject* parent) : QObject(parent) {
  pause_.setSingleShot(true);
  pause_.setInterval(kPause);
}

void ScrollRequestQueue::start(std::function<bool()> keepCurrent, std::function<void(const ScrollRequest&)> perform) {
  stop();
  keepCurrent_ = std::move(keepCurrent);
  perform_ = std::move(perform);
  running_ = true;
}

void ScrollRequestQueue::stop() {
  running_ = false;
  ++generation_;
  takeScheduled_ = false;
  pending_.reset();
  pause_.stop();
}

void ScrollRequestQueue::send(const ScrollRequest& request) {
  if (!running_) return;
  pending_ = request;
  if (!pause_.isActive()) scheduleTake();
}

void ScrollRequestQueue::scheduleTake() {
  if (takeScheduled_) return;
  takeScheduled_ = true;
  // stop raises the generation, so a call queued before it cannot take a request sent after a
  // restart.
  const quint64 generation = generation_;
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (generation != generation_) return;
        takeScheduled_ = false;
        take();
      },
      Qt::QueuedConnection);
}

void ScrollRequestQueue::take() {
  if (!running_ || !pending_) return;
  const ScrollRequest request = *pending_;
  pending_.reset();
  // Keep-current is read now, so turning it off also drops what was already waiting.
  if (keepCurrent_ && !keepCurrent_()) return;
  if (perform_) perform_(request);
  if (running_) pause_.start();
}

}  // namespace quorvel

#include "moc_ScrollRequestQueue.cpp"
