/*
 * Covers the path from process start to process end: sorting command-line arguments, handing them
 * to an instance already running, registering defaults, building the application, and turning
 * termination signals into an orderly quit. Several tests depend on when the event loop turns.
 * Socket messages and signals are delivered through it, so a test either spins it with waitUntil
 * or deliberately leaves it idle to show that nothing has happened yet. The last-resort exits are
 * run as death tests, because they end the process.
 */
#include "CommonHelpers/UuidRawValue.h"
#include "ShellTestSupport.h"
#include "UI/Shell/AppDelegate.h"
#include "UI/Shell/LaunchArguments.h"
#include "UI/Shell/QuorvelApp.h"
#include "UI/Shell/RegisteredDefaults.h"
#include "UI/Shell/SingleInstance.h"
#include "UI/Shell/TerminationSignals.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <sys/stat.h>

namespace quorvel::test {
namespace {

TEST(LaunchArguments, OnlyLocalFilesAndQuorvelLinksAreAccepted) {
  struct Case {
    const char* argument;
    const char* accepted;  // nullptr: refused; "": skipped
  };
  const std::vector<Case> cases = {
      {"quorvel://settings", "quorvel://settings"},
      {"/tmp/a.qvconfig", "file:///tmp/a.qvconfig"},
      {"rel/b.qvconfig", "file:///work/rel/b.qvconfig"},
      {"file:///tmp/c.qvconfig", "file:///tmp/c.qvconfig"},
      {"file://localhost/tmp/d.qvconfig", "file:///tmp/d.qvconfig"},
      {"file://server/share/e.qvconfig", nullptr},
      {"https://example.com/f.qvconfig", nullptr},
      {"http://127.0.0.1/g", nullptr},
      {"smb://host/h", nullptr},
      {"--option", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const auto parsed = LaunchArguments::parse({QString::fromLatin1(c.argument)}, QStringLiteral("/work"));
    if (c.accepted == nullptr) {
      EXPECT_TRUE(parsed.accepted.isEmpty());
      // A refused argument is reported exactly as it was given, not in a normalised form.
      EXPECT_EQ(parsed.refused, QStringList{QString::fromLatin1(c.argument)});
    } else if (*c.accepted == '\0') {
      // An option lands in neither list, so it is passed over without being reported as refused.
      EXPECT_TRUE(parsed.accepted.isEmpty());
      EXPECT_TRUE(parsed.refused.isEmpty());
    } else {
      // Fatal on purpose, because first() must not be called on an empty list.
      ASSERT_EQ(parsed.accepted.size(), 1);
      EXPECT_EQ(parsed.accepted.first().toString(), QString::fromLatin1(c.accepted));
    }
  }
}

TEST(SingleInstance, ASecondLaunchHandsItsArgumentsToTheFirstOverAUserOnlySocket) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("instance"));
  SingleInstance first(name);
  ASSERT_TRUE(first.listen());
  struct stat info {};
  ASSERT_EQ(::stat(name.toLocal8Bit().constData(), &info), 0);
  // The mask 0077 keeps the group and other permission bits. A mode of 0700 gives 0, while 0755
  // would give 055 and fail.
  EXPECT_EQ(info.st_mode & 0077, 0u) << std::oct << info.st_mode;

  QSignalSpy received(&first, &SingleInstance::argumentsReceived);
  SingleInstance second(name);
  // Set inside the timer callback, which runs while waitUntil below spins the event loop, so it
  // has its value only after that wait.
  bool forwarded = false;
  // The sender blocks while it writes; the receiver needs the event loop.
  QTimer::singleShot(0, [&] {
    forwarded = second.forwardToRunningInstance({QStringLiteral("quorvel://settings")}, QStringLiteral("/home/x"));
  });
  ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
  EXPECT_TRUE(forwarded);
  EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("quorvel://settings")});
  // The sender's working directory travels with the arguments, because a relative path among them
  // means nothing without it.
  EXPECT_EQ(received.at(0).at(1).toString(), QStringLiteral("/home/x"));
}

TEST(SingleInstance, OversizedOrMalformedMessagesAreIgnored) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("instance"));
  SingleInstance first(name);
  ASSERT_TRUE(first.listen());
  QSignalSpy received(&first, &SingleInstance::argumentsReceived);

  QLocalSocket big;
  big.connectToServer(name);
  ASSERT_TRUE(big.waitForConnected(20000));
  // Ten bytes over the limit and without a newline, so the message never completes and only the
  // size limit can end it.
  big.write(QByteArray(SingleInstance::kMaximumMessageSize + 10, 'a'));
  big.flush();
  EXPECT_TRUE(waitUntil([&] { return big.state() == QLocalSocket::UnconnectedState; }));

  QLocalSocket bad;
  bad.connectToServer(name);
  ASSERT_TRUE(bad.waitForConnected(20000));
  // A complete line of well-formed JSON with the wrong shape, so it gets past the size limit and
  // has to be turned down for its contents.
  bad.write("[1,2,3]\n");
  bad.flush();
  EXPECT_TRUE(waitUntil([&] { return bad.state() == QLocalSocket::UnconnectedState; }));
  // Checked only after both connections were closed by the receiver, when it has finished with the
  // two messages.
  EXPECT_EQ(received.count(), 0);
}

TEST(SingleInstance, NoRunningInstanceMeansNothingIsForwarded) {
  QTemporaryDir dir;
  SingleInstance lone(dir.filePath(QStringLiteral("instance")));
  // The short timeout bounds the attempt. With nobody listening the call must report false, which
  // tells the caller that its arguments were not delivered.
  EXPECT_FALSE(lone.forwardToRunningInstance({}, QStringLiteral("/"), std::chrono::milliseconds(200)));
}

TEST(TerminationSignals, SignalsArriveThroughTheEventLoop) {
  TerminationSignals termination;
  // Must hold before anything is raised: under the default action SIGTERM would kill the test
  // program.
  ASSERT_TRUE(termination.isInstalled());
  QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);
  std::raise(SIGTERM);
  std::raise(SIGINT);
  EXPECT_EQ(spy.count(), 0);  // nothing runs inside the handler
  // Two different signals raised back to back must both arrive, in the order they were raised, and
  // not be merged into one request.
  ASSERT_TRUE(waitUntil([&] { return spy.count() == 2; }));
  EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
  EXPECT_EQ(spy.at(1).at(0).toInt(), SIGINT);
}

// A quit is not held up by work queued before the signal came: it is handled first.
TEST(TerminationSignals, ASignalIsHandledBeforeWorkQueuedEarlier) {
  TerminationSignals termination;
  QStringList order;
  QObject::connect(&termination, &TerminationSignals::terminationRequested, [&] { order.append(QStringLiteral("quit")); });
  QObject context;
  // Posted before the signal is raised, so plain posting order would run it first. The expected
  // order at the end shows that the quit overtakes it.
  QMetaObject::invokeMethod(&context, [&] { order.append(QStringLiteral("queued")); }, Qt::QueuedConnection);
  LogCapture log("App");
  EXPECT_FALSE(termination.received());
  std::raise(SIGTERM);
  // The watching thread logs the signal once it has posted it; meanwhile nothing queued runs.
  const auto posted = [&] { return log.contains("Received signal"); };
  // Sleeps instead of using waitUntil, because spinning the event loop would run the queued work
  // too soon. The limit is 2000 rounds of 5 ms, about ten seconds.
  for (int i = 0; i < 2000 && !posted(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(posted());
  EXPECT_TRUE(termination.received()) << "known on every thread before the main thread hears of it";
  QCoreApplication::processEvents();
  EXPECT_EQ(order, (QStringList{QStringLiteral("quit"), QStringLiteral("queued")}));
}

// A main thread that never gets to the quit cannot hold the process: past the bound the
// overdue action runs on the watching thread and the process ends.
TEST(TerminationSignalsDeathTest, AQuitThatOverrunsItsBoundSavesAndEnds) {
  // The threadsafe style starts the test program afresh for the child instead of continuing from a
  // bare fork, which matters because a watching thread is involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process. Both its exit status and its error output must match,
  // so ending without running the overdue action would fail too.
  EXPECT_EXIT(
      {
        TerminationSignals termination(std::chrono::milliseconds(300));
        termination.setOverdueAction([] { std::fputs("overdue action ran\n", stderr); });
        std::raise(SIGTERM);
        for (;;) ::pause();  // a main thread that is busy for ever
      },
      ::testing::ExitedWithCode(TerminationSignals::kOverdueExitStatus), "overdue action ran");
}

// Nor can an overdue action that never returns (a save stuck on a stalled disk).
TEST(TerminationSignalsDeathTest, AnOverdueActionThatHangsDoesNotHoldTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Here the action prints nothing and never returns, so the expected text has to come from the
  // watcher giving up on it.
  EXPECT_EXIT(
      {
        TerminationSignals termination(std::chrono::milliseconds(300));
        termination.setOverdueAction([] {
          for (;;) ::pause();
        });
        std::raise(SIGTERM);
        for (;;) ::pause();
      },
      ::testing::ExitedWithCode(TerminationSignals::kOverdueExitStatus), "Saving did not finish");
}

TEST(RegisteredDefaults, TwoBooleansThatAnswerOnlyUnstoredKeys) {
  const auto defaults = RegisteredDefaults::registeredDefaults();
  EXPECT_EQ(defaults.size(), 2);
  EXPECT_FALSE(defaults.contains(QStringLiteral("persistedData")));

  ShellHarness harness;
  RegisteredDefaults::registerDefaults(defaults);
  EXPECT_TRUE(RegisteredDefaults::boolSetting(*harness.settings, QStringLiteral("showInProgressAnimation")));
  // The fallback argument is true but the answer is false: a registered default outranks the
  // caller's fallback.
  EXPECT_FALSE(RegisteredDefaults::boolSetting(*harness.settings, QStringLiteral("disableMIDIOnStartup"), true));
  // Registering and reading a default must not write it to the settings, or it could no longer be
  // told from a stored choice.
  EXPECT_FALSE(harness.settings->contains(QStringLiteral("showInProgressAnimation")));
  EXPECT_FALSE(harness.settings->contains(QStringLiteral("persistedData")));

  // The stored true now wins over the registered false, which completes the order: stored value,
  // registered default, fallback.
  harness.settings->setValue(QStringLiteral("disableMIDIOnStartup"), true);
  EXPECT_TRUE(RegisteredDefaults::boolSetting(*harness.settings, QStringLiteral("disableMIDIOnStartup")));
}

TEST(QuorvelApp, StartsUpInOrderAndHandsTheDelegateItsReferences) {
  ShellHarness harness;
  LogCapture appLog("App");
  QuorvelApp::Options options;
  options.settings = harness.settings;
  // Captures the harness by reference. It is declared before the application and so destroyed
  // after it, which keeps the reference valid throughout.
  options.makeDataControllerServices = [&harness] { return harness.services(); };
  options.startDiagnostics = false;
  QuorvelApp app(std::move(options));

  EXPECT_EQ(app.delegate().dataController(), &app.dataController());
  EXPECT_EQ(app.delegate().windowRouter(), &app.windowRouter());
  EXPECT_TRUE(RegisteredDefaults::value(QStringLiteral("showInProgressAnimation")).toBool());

  // Taken before launch(), so these lines come from construction alone. Their positions are
  // compared because the order is part of what is tested.
  const auto lines = appLog.entries();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines[0].find("App Launch"), std::string::npos);
  EXPECT_NE(lines[1].find("System Information:"), std::string::npos);
  EXPECT_NE(lines[2].find("App Information:"), std::string::npos);

  app.launch();
  ASSERT_EQ(app.windows().mainWindows().size(), 1);
  auto* window = app.windows().mainWindows().first();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->objectName(), QStringLiteral("main-") + UuidRawValue::toText(app.dataController().configuration().id()));
  EXPECT_TRUE(appLog.contains("App did finish launching"));
}

}  // namespace
}  // namespace quorvel::test
