/*
 * Plays the two D-Bus services that can keep a machine awake, recording each request so a test can
 * compare it with its release. One counts cookies up from 41, the other hands out pipe ends.
 */
#include "FakeInhibitServices.h"

#include <QUuid>

#include <poll.h>
#include <unistd.h>

namespace quorvel::test {

uint FakeScreenSaver::Inhibit(const QString& application, const QString& reason) {
  inhibitCallers << application;
  cookies.push_back(next_);
  return next_++;
}

void FakeScreenSaver::UnInhibit(uint cookie) { released.push_back(cookie); }

FakeLogin1::~FakeLogin1() {
  for (int fd : readEnds) ::close(fd);
}

bool FakeLogin1::released(int readEnd) {
  pollfd p{readEnd, POLLIN, 0};
  // The zero timeout only looks and never waits. A pipe reports POLLHUP once no write end is open.
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

QDBusUnixFileDescriptor FakeLogin1::Inhibit(const QString& what, const QString&, const QString&,
                                            const QString& mode) {
  whats << what;
  modes << mode;
  int fds[2];
  if (::pipe(fds) != 0) return {};
  readEnds.push_back(fds[0]);
  // The original must be closed below, or this process would stay a writer and released() would
  // never be true.
  QDBusUnixFileDescriptor writeEnd(fds[1]);  // keeps a duplicate
  ::close(fds[1]);
  return writeEnd;
}

ServiceOnBus::ServiceOnBus(const QString& address, const QString& service, const QString& path, QObject* object)
    : name_(QUuid::createUuid().toString()),
      connection_(QDBusConnection::connectToBus(address, name_)),
      service_(service) {
  // The object is exported before the name is taken, so whoever finds the service finds the object
  // too.
  registered_ = connection_.isConnected() &&
                connection_.registerObject(path, object, QDBusConnection::ExportAllSlots) &&
                connection_.registerService(service);
}

ServiceOnBus::~ServiceOnBus() {
  connection_.unregisterService(service_);
  QDBusConnection::disconnectFromBus(name_);
}

}  // namespace quorvel::test

#include "moc_FakeInhibitServices.cpp"
