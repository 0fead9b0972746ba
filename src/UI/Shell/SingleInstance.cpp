/*
 * Passes a later launch's command line to the first over a local socket. A launch tries
 * forwardToRunningInstance and, when that returns false, can call listen to become the receiver. A
 * message is one line of compact JSON with "cwd" and "args"; acceptConnection collects the bytes
 * of each connection until the newline arrives and then emits argumentsReceived. No reply is sent,
 * so the sender learns only that its bytes were written.
 */
#include "UI/Shell/SingleInstance.h"

#include "Logging/Logging.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

namespace quorvel {

QString SingleInstance::defaultServerName() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return QDir(runtime).filePath(QStringLiteral("quorvel-instance"));
  return QDir(QDir::tempPath()).filePath(QStringLiteral("quorvel-instance-%1").arg(::getuid()));
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {
  // The options take effect when listening starts, so they must be set before listen().
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.setMaxPendingConnections(4);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
}

bool SingleInstance::forwardToRunningInstance(const QStringList& arguments, const QString& workingDirectory,
                                              std::chrono::milliseconds timeout) {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  // Each wait in this method gets the full timeout, so the default of 1000 ms can block for about
  // three seconds in all.
  if (!socket.waitForConnected(static_cast<int>(timeout.count()))) return false;
  QJsonObject message;
  message.insert(QStringLiteral("cwd"), workingDirectory);
  message.insert(QStringLiteral("args"), QJsonArray::fromStringList(arguments));
  // JSON writes line breaks inside strings as escapes, so the first raw newline is the end of the
  // message.
  socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
  if (!socket.waitForBytesWritten(static_cast<int>(timeout.count()))) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(static_cast<int>(timeout.count()));
  return true;
}

// Call it after forwardToRunningInstance has returned false: the retry removes the socket,
// whichever instance made it.
bool SingleInstance::listen() {
  if (server_.listen(serverName_)) return true;
  // A socket left by an instance that ended without cleaning up.
  QLocalServer::removeServer(serverName_);
  if (server_.listen(serverName_)) return true;
  Logging::logger("App")->warn("Cannot listen for other launches: {}", server_.errorString().toStdString());
  return false;
}

void SingleInstance::acceptConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    QPointer<QLocalSocket> guard(socket);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, guard, buffer] {
      if (!guard) return;
      buffer->append(guard->readAll());
      // The newline counts too: 65536 bytes pass, 65537 end the connection.
      if (buffer->size() > kMaximumMessageSize) {
        Logging::logger("App")->warn("Ignored an oversized message from another launch");
        guard->abort();
        return;
      }
      const auto newline = buffer->indexOf('\n');
      if (newline < 0) return;
      const auto document = QJsonDocument::fromJson(buffer->left(newline));
      guard->disconnectFromServer();
      if (!document.isObject()) return;
      const auto object = document.object();
      QStringList arguments;
      // Entries that are not strings are dropped. A missing "args" gives an empty list and a
      // missing "cwd" an empty string, and the signal is still emitted.
      for (const auto& value : object.value(QStringLiteral("args")).toArray()) {
        if (value.isString()) arguments.append(value.toString());
      }
      emit argumentsReceived(arguments, object.value(QStringLiteral("cwd")).toString());
    });
  }
}

}  // namespace quorvel

#include "moc_SingleInstance.cpp"
