#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quorvel {

// One application per user: the first launch listens on a local socket only its user can
// reach; a later launch hands its arguments and working directory over and ends. What
// arrives is checked again by the receiver (LaunchArguments). Main thread only.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // Longest message accepted from a second launch.
  static constexpr qint64 kMaximumMessageSize = 64 * 1024;

  // "$XDG_RUNTIME_DIR/quorvel-instance", else "quorvel-instance-<uid>" in the temp directory.
  static QString defaultServerName();

  explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);

  // True when a running instance took the arguments.
  bool forwardToRunningInstance(const QStringList& arguments, const QString& workingDirectory,
                                std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

  // Starts listening (replacing a stale socket). False when it cannot.
  bool listen();
  QString serverPath() const { return server_.fullServerName(); }

 signals:
  void argumentsReceived(const QStringList& arguments, const QString& workingDirectory);

 private:
  void acceptConnection();

  QString serverName_;
  QLocalServer server_;
};

}  // namespace quorvel
