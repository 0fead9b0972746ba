/*
 * Reports events through Crashes and checks the three things that can result: a log entry, a
 * breadcrumb and, for errors and exceptions, a handled report. The fixture installs a local
 * reporter and hangs a ring buffer on the "Diagnostics" logger, so a test can read back both
 * sides. Reporter slot and logger are shared between tests, so TearDown has to undo both. The
 * tests without the fixture cover breadcrumb text, call sites and the breadcrumb limit.
 */
#include "Diagnostics/Crashes.h"
#include "Logging/Logging.h"
#include "Diagnostics/DiagnosticsClients.h"
#include "Platform/Diagnostics/LocalCrashReporter.h"

#include "Diagnostics/Printers.h"

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <stdexcept>

namespace quorvel {
namespace {

using Kind = LocalCrashReporter::HandledReport::Kind;

// A fixed site keeps the expected texts independent of where report is called; it shows up in
// breadcrumbs as "A/B--f():12".
const Crashes::CallSite kSite{QStringLiteral("A/B"), QStringLiteral("f()"), 12};
const ReportedError kError{QStringLiteral("io"), 5, QStringLiteral("Disk full")};
const ReportedException kException{QStringLiteral("std::runtime_error"), QStringLiteral("bad state")};

class CrashesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reporter = std::make_shared<LocalCrashReporter>(LocalCrashReporter::Configuration{});
    DiagnosticsClients::setCrashReporter(reporter);
    // Holds the newest 16 entries, more than a test here logs.
    logged = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    // Leaves just level and message, and the empty line ending lets entries be compared without a
    // trailing newline.
    logged->set_formatter(std::make_unique<spdlog::pattern_formatter>("%l|%v", spdlog::pattern_time_type::local, ""));
    Logging::logger("Diagnostics")->sinks().push_back(logged);
  }
  void TearDown() override {
    auto& sinks = Logging::logger("Diagnostics")->sinks();
    // The logger lives on after the test; without this, each test would leave another sink
    // attached to it.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), logged), sinks.end());
    DiagnosticsClients::setCrashReporter(nullptr);
  }
  std::vector<std::string> entries() const { return logged->last_formatted(); }

  std::shared_ptr<LocalCrashReporter> reporter;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> logged;
};

// The details of an error or exception stay out of the breadcrumb: "Disk full" is missing. A
// function event has no message and ends at the line number without a trailing space, and line
// breaks in a message are kept.
TEST(CrashesBreadcrumb, TextPerEventKind) {
  struct Case {
    Crashes::Event event;
    const char* expected;
  };
  const Case cases[] = {
      {Crashes::Message{QStringLiteral("Saved")}, "A/B--f():12 Saved"},
      {Crashes::Error{QStringLiteral("Cannot save"), kError}, "A/B--f():12 Cannot save"},
      {Crashes::Exception{QStringLiteral("Caught"), kException}, "A/B--f():12 Caught"},
      {Crashes::Function{}, "A/B--f():12"},
      {Crashes::Message{QStringLiteral("two\nlines")}, "A/B--f():12 two\nlines"},
  };
  for (const auto& c : cases) EXPECT_EQ(Crashes::breadcrumb(c.event, kSite), QString::fromUtf8(c.expected));
}

// The path is cut to the last directory and the file name, so moving or renaming this file breaks
// the first check. The function loses its return type, hence no spaces.
TEST(CrashesCallSite, FileIsModuleAndNameFunctionIsShort) {
  const auto site = Crashes::CallSite::from(std::source_location::current());
  EXPECT_EQ(site.file, QStringLiteral("Diagnostics/CrashesTest.cpp"));
  EXPECT_TRUE(site.function.endsWith(QStringLiteral("TestBody()"))) << site.function.toStdString();
  EXPECT_FALSE(site.function.contains(QLatin1Char(' ')));
  EXPECT_GT(site.line, 0);
}

// The log hides the call site behind <private> while the breadcrumb spells it out.
TEST_F(CrashesTest, MessageLeavesBreadcrumbAndNotifiesNothing) {
  Crashes::report(Crashes::Message{QStringLiteral("Saved")}, kSite);
  EXPECT_EQ(reporter->breadcrumbs(), QStringList{QStringLiteral("A/B--f():12 Saved")});
  EXPECT_TRUE(reporter->reports().empty());
  EXPECT_EQ(entries(), std::vector<std::string>{"info|Saved\n<private>:<private> <private>"});
}

// Three events give two reports, as a function event only leaves a breadcrumb and a debug entry. A
// report's trail includes its own breadcrumb, so the first report holds two.
TEST_F(CrashesTest, ErrorAndExceptionAreNotifiedWithTheirTrail) {
  Crashes::report(Crashes::Function{}, kSite);
  Crashes::report(Crashes::Error{QStringLiteral("Cannot save"), kError}, kSite);
  Crashes::report(Crashes::Exception{QStringLiteral("Caught"), kException}, kSite);

  const auto reports = reporter->reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].kind, Kind::error);
  EXPECT_EQ(reports[0].text, kError.text());
  EXPECT_EQ(reports[0].breadcrumbs, (QStringList{"A/B--f():12", "A/B--f():12 Cannot save"}));
  EXPECT_EQ(reports[1].kind, Kind::exception);
  EXPECT_EQ(reports[1].text, QStringLiteral("std::runtime_error: bad state"));
  EXPECT_EQ(reports[1].breadcrumbs.last(), QStringLiteral("A/B--f():12 Caught"));

  EXPECT_EQ(entries(), (std::vector<std::string>{
                           "debug|<private>:<private> <private>",
                           "error|Cannot save\n\nDisk full (io 5).\n<private>:<private> <private>",
                           "error|Caught\n\nstd::runtime_error: bad state.\n<private>:<private> <private>",
                       }));
}

TEST_F(CrashesTest, LogOnlyWritesTheEntryAndNothingElse) {
  Crashes::report(Crashes::Error{QStringLiteral("Cannot save"), kError}, kSite, /*logOnly=*/true);
  EXPECT_TRUE(reporter->breadcrumbs().isEmpty());
  EXPECT_TRUE(reporter->reports().empty());
  ASSERT_EQ(entries().size(), 1u);
  // rfind with position 0 can match only at the start, so this is a "starts with" check.
  EXPECT_EQ(entries()[0].rfind("error|Cannot save", 0), 0u);
}

// No site is passed here, so the default one is used and the log is searched for the exception
// text instead of compared whole. The fixture still holds the removed reporter and can show that
// it received nothing.
TEST_F(CrashesTest, BeforeTheReporterStartsOnlyTheLogIsWritten) {
  DiagnosticsClients::setCrashReporter(nullptr);
  Crashes::report(Crashes::Exception{QStringLiteral("Caught"), ReportedException::from(std::logic_error("x"))});
  EXPECT_TRUE(reporter->breadcrumbs().isEmpty());
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_NE(entries()[0].find("std::logic_error: x."), std::string::npos);
}

TEST_F(CrashesTest, DisabledLevelStillLeavesBreadcrumb) {
  Logging::logger("Diagnostics")->set_level(spdlog::level::info);
  Crashes::report(Crashes::Function{}, kSite);
  // Set back because the logger is shared; at info, later tests would miss their debug entries.
  Logging::logger("Diagnostics")->set_level(spdlog::level::debug);
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(reporter->breadcrumbs(), QStringList{QStringLiteral("A/B--f():12")});
}

// Numbers 0 to limit + 4 are left, five too many, so 0 to 4 fall out and "5" is the oldest one
// kept.
TEST(LocalCrashReporterTest, KeepsOnlyTheNewestBreadcrumbs) {
  LocalCrashReporter reporter({});
  for (std::size_t i = 0; i < LocalCrashReporter::kBreadcrumbLimit + 5; ++i)
    reporter.leaveBreadcrumb(QString::number(i));
  const auto crumbs = reporter.breadcrumbs();
  ASSERT_EQ(crumbs.size(), static_cast<qsizetype>(LocalCrashReporter::kBreadcrumbLimit));
  EXPECT_EQ(crumbs.first(), QStringLiteral("5"));
  EXPECT_EQ(crumbs.last(), QString::number(LocalCrashReporter::kBreadcrumbLimit + 4));
}

}  // namespace
}  // namespace quorvel
