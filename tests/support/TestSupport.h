#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <string>

class QProcess;

namespace quorvel::test {

// Runs the Qt event loop until `condition` holds or `timeout` passes; returns the last result.
// The default is generous: it only bounds a failing run, and loaded CI machines are slow.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Processes Qt events for `duration` (queued calls, timers); what is queued already is
// delivered even when the duration has passed before this thread runs.
void spinEventLoop(std::chrono::milliseconds duration);

// Writes `text` to `path` as a program only the user may run (a shell script standing in for
// another program); false when it cannot be written.
bool writeScript(const QString& path, const QString& text);

// The value of an environment variable that scripts/test-services.sh exports, or an
// empty string. Integration tests use it to fail with a message naming the service.
std::string serviceEnvironment(const char* name);

// A fresh directory under the system temp dir, removed by the caller's QTemporaryDir if wanted.
QString uniqueName(const QString& prefix);

// The built helper program, which also checks speech models before a test loads them (a test
// target that uses it depends on quorvel_helper).
QString builtHelperProgram();

// The first line a child prints on stdout (trimmed), waited for with a bound; empty when it
// ends or the bound passes first.
QString firstLineOfOutput(QProcess& process);

// Ends a child: terminated, then killed when it does not end in time. Nothing when not running.
void endChildProcess(QProcess& process);

// Starts an X server (Xvfb, 1600x1000x24, no TCP) in `server` on a display it picks itself,
// with `extraArguments` after those; the display (":N") or empty when it did not start.
QString startXvfb(QProcess& server, const QStringList& extraArguments = {});

}  // namespace quorvel::test

// Fails the current test with a clear message when a service from test-services.sh is absent.
#define QUORVEL_REQUIRE_SERVICE(envName, serviceDescription)                                   \
  do {                                                                                         \
    if (::quorvel::test::serviceEnvironment(envName).empty()) {                             \
      FAIL() << serviceDescription << " is not running: " << envName                           \
             << " is unset. Run the tests through `make test` (scripts/test-services.sh start)."; \
    }                                                                                          \
  } while (0)
