/*
 * Brings up the X server, the session bus and the accessibility bus launcher in that order,
 * because the launcher needs the display and bus address the first two give. The first failure is
 * put in problem_ and ends the constructor, so a test checks problem() before it uses joined().
 */
#include "AccessibleDesktop.h"

#include "support/TestSupport.h"

#include <chrono>

namespace quorvel::test {

using namespace std::chrono_literals;

AccessibleDesktop::AccessibleDesktop() {
  display_ = startXvfb(xserver_);
  if (display_.isEmpty()) {
    problem_ = QStringLiteral("Xvfb did not start");
    return;
  }

  // --nofork keeps the bus a direct child that the destructor can end, and --print-address=1
  // writes its address to standard output, where it is read as the first line.
  sessionBus_.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  busAddress_ = firstLineOfOutput(sessionBus_);
  if (busAddress_.isEmpty()) {
    problem_ = QStringLiteral("no session bus");
    return;
  }

  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display_);
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
  accessibilityBus_.setProcessEnvironment(environment);
  accessibilityBus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  accessibilityBus_.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
  if (!accessibilityBus_.waitForStarted(10000)) {
    problem_ = QStringLiteral("the accessibility bus launcher did not start");
    return;
  }
  // A program started before the launcher owns its name would find no accessibility bus.
  const bool owned = waitUntil(
      [&] {
        // NameHasOwner answers "boolean false" while the name is free, without starting anything,
        // so it can be asked again with a new process each time.
        QProcess ask;
        ask.setProcessEnvironment(environment);
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
                   QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.a11y.Bus")});
        return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("boolean true");
      },
      30s);
  if (!owned) problem_ = QStringLiteral("the accessibility bus did not come up");
}

AccessibleDesktop::~AccessibleDesktop() {
  endChildProcess(sessionBus_);
  // The launcher gets 10 s to leave by itself and is ended only if it has not.
  if (!accessibilityBus_.waitForFinished(10000)) endChildProcess(accessibilityBus_);
  endChildProcess(xserver_);
}

// insert() replaces values already present, so an offscreen platform or the machine's own display
// gives way to this desktop's.
QProcessEnvironment AccessibleDesktop::joined(QProcessEnvironment environment) const {
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DISPLAY"), display_);
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
  environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
  return environment;
}

}  // namespace quorvel::test
