#include "AccessibleDesktop.h"

#include "support/TestSupport.h"

#include <chrono>

namespace quorvel::test {

using namespace std::chrono_literals;

namespace {

// The first line a child prints on stdout, waited for with a bound.
QString firstLine(QProcess& process) {
  QByteArray output;
  waitUntil(
      [&] {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        return output.contains('\n') || process.state() == QProcess::NotRunning;
      },
      30s);
  return QString::fromUtf8(output.left(output.indexOf('\n'))).trimmed();
}

void end(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(10000);
  }
}

}  // namespace

AccessibleDesktop::AccessibleDesktop() {
  // Xvfb picks a free display itself and prints its number.
  xserver_.setProcessChannelMode(QProcess::SeparateChannels);
  xserver_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
  const QString number = firstLine(xserver_);
  if (number.isEmpty()) {
    problem_ = QStringLiteral("Xvfb did not start");
    return;
  }
  display_ = QLatin1Char(':') + number;

  sessionBus_.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  busAddress_ = firstLine(sessionBus_);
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
  end(sessionBus_);
  if (!accessibilityBus_.waitForFinished(10000)) end(accessibilityBus_);
  end(xserver_);
}

QProcessEnvironment AccessibleDesktop::joined(QProcessEnvironment environment) const {
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DISPLAY"), display_);
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
  environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
  return environment;
}

}  // namespace quorvel::test
