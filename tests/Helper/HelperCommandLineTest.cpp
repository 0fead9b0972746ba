/*
 * Runs the built helper with various command lines and checks how it ends or starts. Bad arguments
 * must give a non-zero exit and an error naming the culprit, a help request must exit with 0 and
 * print to standard output, and valid options must lead to a reported port. Each case has its own
 * process, killed on destruction if it still runs.
 */
#include "HelperProcess.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// The test process acts as the parent because it outlives every helper here; a helper shuts itself
// down once its parent is gone.
QString ownPid() { return QString::number(QCoreApplication::applicationPid()); }

TEST(HelperCommandLineTest, UsageErrorsExitNonZeroWithTheParsersMessageAndNoServer) {
  struct Case {
    const char* name;
    QStringList arguments;
    QString mentions;  // what the message must name
  };
  const QString pid = ownPid();
  // Apart from the first row, each one breaks a single thing and keeps the other options valid, so
  // the error can only be about the text in the last column.
  const std::vector<Case> cases = {
      {"no arguments", {}, "--port"},
      {"port missing", {"--parent", pid, "--speech-engine", "apple"}, "--port"},
      {"parent missing", {"--port", "0", "--speech-engine", "apple"}, "--parent"},
      {"engine missing", {"--port", "0", "--parent", pid}, "--speech-engine"},
      {"port not an integer", {"--port", "abc", "--parent", pid, "--speech-engine", "apple"}, "--port"},
      {"port out of range", {"--port", "70000", "--parent", pid, "--speech-engine", "apple"}, "--port"},
      {"parent not an integer", {"--port", "0", "--parent", "app", "--speech-engine", "apple"}, "--parent"},
      {"parent zero", {"--port", "0", "--parent", "0", "--speech-engine", "apple"}, "--parent"},
      {"parent negative", {"--port", "0", "--parent", "-5", "--speech-engine", "apple"}, "--parent"},
      {"unknown argument", {"--port", "0", "--parent", pid, "--speech-engine", "apple", "--verbose"}, "--verbose"},
      {"short form", {"-p", "0", "--parent", pid, "--speech-engine", "apple"}, "-p"},
  };
  for (const auto& c : cases) {
    HelperProcess helper(c.arguments);
    // Stops the test on a timeout, since the exit code and the error output mean little until the
    // process has ended.
    ASSERT_TRUE(helper.waitForExit()) << c.name;
    // A crash could also leave a non-zero code, so a normal exit is checked separately.
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << c.name;
    EXPECT_NE(helper.exitCode(), 0) << c.name;
    const QString errors = helper.standardError();
    EXPECT_TRUE(errors.contains("Error:")) << c.name << ": " << errors.toStdString();
    EXPECT_TRUE(errors.contains(c.mentions)) << c.name << ": " << errors.toStdString();
    EXPECT_FALSE(errors.contains("Server started")) << c.name;
  }
}

TEST(HelperCommandLineTest, HelpNamesTheCommandAndItsThreeOptions) {
  HelperProcess helper({"--help"});
  ASSERT_TRUE(helper.waitForExit());
  EXPECT_EQ(helper.exitCode(), 0);
  const QString help = helper.standardOutput();
  for (const char* text : {"helper", "The port number for the server", "The parent process ID",
                           "The identifier of the speech engine"}) {
    EXPECT_TRUE(help.contains(text)) << text << " in " << help.toStdString();
  }
}

TEST(HelperCommandLineTest, OptionsInAnyOrderAndAnyEngineTextStartTheServer) {
  const QString pid = ownPid();
  // Port 0 lets the system pick a free port, so the check below asks only for a number above 0.
  // The engine text may be empty or differ in case and the server still starts.
  const std::vector<QStringList> argumentLists = {
      {"--port", "0", "--parent", pid, "--speech-engine", "apple"},
      {"--speech-engine", "", "--parent", pid, "--port", "0"},
      {"--parent", pid, "--speech-engine", "Apple", "--port", "0"},
      {"--speech-engine", "apple-26", "--port", "0", "--parent", pid},
  };
  for (const auto& arguments : argumentLists) {
    HelperProcess helper(arguments);
    const auto port = helper.waitForPort();
    ASSERT_TRUE(port) << arguments.join(' ').toStdString() << ": " << helper.standardError().toStdString();
    EXPECT_GT(*port, 0);
  }
}

}  // namespace
}  // namespace quorvel::test
