/*
 * Runs a long job as a chain of queued calls: start() posts one, runSlice() does a slice and calls
 * start() again while work is left.
 */
#include "CommonHelpers/SlicedWork.h"

#include <utility>

namespace quorvel {

SlicedWork::SlicedWork(Slice slice, std::function<bool()> stopRequested, std::function<void()> finished,
                       QObject* parent)
    : QObject(parent),
      slice_(std::move(slice)),
      stopRequested_(std::move(stopRequested)),
      finished_(std::move(finished)) {}

void SlicedWork::start() {
  // A continuation from runSlice() arrives with running_ still set, so the count restarts for a
  // new run alone.
  if (!running_) slicesRun_ = 0;
  running_ = true;
  if (queued_) return;
  queued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, generation = generation_] {
        if (generation != generation_) return;
        queued_ = false;
        runSlice();
      },
      Qt::QueuedConnection);
}

void SlicedWork::cancel() {
  running_ = false;
  queued_ = false;
  // A posted call is not withdrawn; the changed number makes it return before it touches queued_,
  // which may belong to a later start().
  ++generation_;
}

void SlicedWork::runSlice() {
  if (!running_) return;
  if (stopRequested_ && stopRequested_()) {
    cancel();
    return;
  }
  ++slicesRun_;
  const unsigned generation = generation_;
  const bool more = slice_();
  // The slice may have cancelled or restarted the run.
  if (generation != generation_ || !running_ || queued_) return;
  if (more) {
    start();
    return;
  }
  // Cleared before the callback, so finished_ may itself call start() for a new run.
  running_ = false;
  if (finished_) finished_();
}

}  // namespace quorvel
