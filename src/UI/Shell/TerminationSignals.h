#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace quorvel {

// Turns SIGTERM and SIGINT into a signal on the main thread's event loop (the handler only
// writes a byte into a pipe), so that quitting on a signal runs the same orderly shut-down
// as quitting from the menu. One instance per process.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

  bool isInstalled() const { return notifier_ != nullptr; }

 signals:
  void terminationRequested(int signalNumber);

 private:
  void readSignal();

  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quorvel
