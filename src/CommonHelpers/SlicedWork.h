#pragma once

#include <QObject>

#include <functional>

namespace quorvel {

// Long main-thread work done a slice per turn of the event loop, so that what is queued
// meanwhile (a quit above all) waits for one slice at most, never for the whole work. Each
// slice is a queued call: a termination request, posted ahead of normal events, goes first.
// Stops for good, without running `finished`, once `stopRequested` says so before a slice.
class SlicedWork : public QObject {
 public:
  // One slice; returns whether work is left.
  using Slice = std::function<bool()>;

  SlicedWork(Slice slice, std::function<bool()> stopRequested, std::function<void()> finished,
             QObject* parent = nullptr);

  // Queues the first slice; a run under way goes on from where it is.
  void start();
  // No further slice runs, and `finished` does not.
  void cancel();
  bool isRunning() const { return running_; }
  // Slices run since the start, for a caller that shows how the work was spread.
  int slicesRun() const { return slicesRun_; }

 private:
  void runSlice();

  Slice slice_;
  std::function<bool()> stopRequested_;
  std::function<void()> finished_;
  bool running_ = false;
  bool queued_ = false;
  int slicesRun_ = 0;
  // Tells a queued call apart from one queued before a cancel and a new start.
  unsigned generation_ = 0;
};

}  // namespace quorvel
