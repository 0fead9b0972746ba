#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>

#include <vector>

namespace quorvel::test {

// A stand-in for the desktop's screen-saver service: hands out cookies and records calls.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  QStringList inhibitCallers;
  std::vector<uint> cookies;
  std::vector<uint> released;

 public slots:
  uint Inhibit(const QString& application, const QString& reason);
  void UnInhibit(uint cookie);

 private:
  uint next_ = 41;
};

// A stand-in for logind's manager: each inhibition is the write end of a pipe whose read
// end the test keeps, so the test sees when the inhibitor lets it go.
class FakeLogin1 : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  ~FakeLogin1() override;
  QStringList whats;
  QStringList modes;
  std::vector<int> readEnds;

  // Whether every writer of the inhibition's pipe has closed it.
  static bool released(int readEnd);

 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                  const QString& mode);
};

// A bus connection of its own that owns `service` and exports `object` at `path`.
class ServiceOnBus {
 public:
  ServiceOnBus(const QString& address, const QString& service, const QString& path, QObject* object);
  ~ServiceOnBus();
  bool registered() const { return registered_; }
  QDBusConnection connection() const { return connection_; }

 private:
  QString name_;
  QDBusConnection connection_;
  QString service_;
  bool registered_ = false;
};

}  // namespace quorvel::test
