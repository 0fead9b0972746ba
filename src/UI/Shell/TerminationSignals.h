#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvel {

// Turns SIGTERM and SIGINT into a signal on the main thread's event loop (the handler only
// writes a byte into a pipe, read by a thread of its own), so that quitting on a signal runs
// the same orderly shut-down as quitting from the menu. Quitting cannot wait on a busy main
// thread for ever: when this object still lives `quitBound` after the first signal, the
// overdue action runs (for at most a second) and the process ends. One instance per
// process, made before and destroyed after everything quitting has to finish.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // The status the process ends with when quitting overran its bound.
  static constexpr int kOverdueExitStatus = 3;

  static constexpr std::chrono::milliseconds kQuitBound{3500};
  // Read at start-up: a positive whole number of milliseconds replaces kQuitBound (a test on a
  // slow, loaded machine lengthens it; it is not a setting).
  static constexpr const char* kQuitBoundVariable = "QUORVEL_QUIT_BOUND_MS";

  explicit TerminationSignals(std::chrono::milliseconds quitBound = kQuitBound, QObject* parent = nullptr);
  ~TerminationSignals() override;

  // kQuitBound, or the bound the environment gives.
  static std::chrono::milliseconds quitBoundFromEnvironment();

  bool isInstalled() const { return watcher_.joinable(); }
  // Whether a signal came; true from before terminationRequested is posted, on any thread.
  bool received() const { return received_.load(); }

  // What runs, off the main thread, when quitting overruns: saving what must not be lost,
  // from state any thread may read. An empty action clears it, after a run under way.
  void setOverdueAction(std::function<void()> action);

 signals:
  // Delivered ahead of events queued before the signal came.
  void terminationRequested(int signalNumber);

 protected:
  bool event(QEvent* event) override;

 private:
  void watch();
  // Waits for the bound or this object's end; past the bound, runs the action and ends the process.
  void enforceBound();

  const std::chrono::milliseconds quitBound_;
  int fds_[2] = {-1, -1};
  std::thread watcher_;
  // Started by the watcher at the first signal; joined after it.
  std::thread bound_;
  std::mutex mutex_;
  std::condition_variable ending_;
  bool destroying_ = false;
  std::atomic<bool> received_{false};
  std::function<void()> overdue_;
};

}  // namespace quorvel
