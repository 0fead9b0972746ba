/*
 * Checks the text and files of a log export against a small log store. Most tests write records as
 * JSON lines into a temporary folder and read them back through collectLogs or writeLogFile at a
 * fixed moment, so the expected texts and file names are constants. Between them they pin the line
 * layout, the filter by process, subsystem and interval, the error kinds, and the permissions of
 * what is written. The last test takes the other way round: it logs through the real loggers and
 * expects their own file to be exported.
 */
#include "Diagnostics/LogExport.h"
#include "Logging/LogLevel.h"
#include "Logging/Logging.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "Diagnostics/Printers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

using Diagnostics::LogSource;

// An afternoon moment with one-digit parts, so that the two clock styles and the padding show: the
// hour is 14 in a file name and 2 in an entry. Local time, since the expected texts are wall-clock
// times.
const QDateTime kMarch7 = QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9), Qt::LocalTime);
// Used both in the records and in the LogSource, so a record with the default pid belongs to the
// exported process and one with kPid + 1 does not.
constexpr qint64 kPid = 4242;

// The defaults give an entry that passes the process and subsystem filters; level 2 is printed as
// Info. Tests override just the part they are about.
LogRecord record(const QDateTime& time, const char* message, int level = 2, const char* category = "Data Controller",
                 qint64 pid = kPid, const char* subsystem = "com.quorvel.quorvel") {
  return LogRecord{time.toMSecsSinceEpoch(), pid, subsystem, category, level, message};
}

// Gives each test its own folder, which is removed with the fixture, so stores and exports of one
// test are not seen by the next.
class LogStoreFixture : public ::testing::Test {
 protected:
  // Writes the records as the log file sink does, plus any raw lines.
  LogSource writeStore(const std::vector<LogRecord>& records, const QByteArray& raw = {}) {
    QFile file(dir.filePath(QStringLiteral("process.jsonl")));
    // Truncate lets a test call this again for a fresh store at the same path. The file is closed
    // when the function returns, so the bytes are on disk before anything reads them.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const auto& r : records) file.write(QByteArray::fromStdString(r.toJsonLine() + "\n"));
    // The raw bytes follow the last line feed directly and get none of their own, which is how a
    // test makes an unfinished last line.
    file.write(raw);
    return LogSource{file.fileName(), kPid};
  }
  QString collect(LogInterval interval, const LogSource& source, const QDateTime& now = kMarch7) {
    auto text = Diagnostics::collectLogs(interval, source, now);
    // An error is reported here with its description. The empty text returned afterwards cannot
    // hide it, because the test has already failed by then.
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().description().toStdString());
    return text.value_or(QString());
  }
  static mode_t mode(const QString& path) {
    struct stat info {};
    // The mask drops the file type bits but keeps the set-id and sticky bits, so a comparison with
    // 0700 also demands that those are clear.
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
  }
  QTemporaryDir dir;
};

TEST(LogLine, LayoutOfAnExportedEntry) {
  const auto line = Diagnostics::logLine(record(kMarch7, "Saved", static_cast<int>(LogLevel::error)));
  // The month and the hour have no leading zero while day, minute and second do, and the line feed
  // is part of the entry.
  EXPECT_EQ(line, QStringLiteral("2025-3-07 2.05.09 PM Error [Data Controller] Saved\n"));
}

TEST(LogLine, TimestampOnTheTwelveHourClock) {
  const struct {
    QDateTime time;
    const char* text;
  } cases[] = {
      {QDateTime(QDate(2025, 12, 1), QTime(0, 0, 0), Qt::LocalTime), "2025-12-01 12.00.00 AM"},
      {QDateTime(QDate(2025, 1, 31), QTime(12, 30, 5), Qt::LocalTime), "2025-1-31 12.30.05 PM"},
      {QDateTime(QDate(2025, 6, 9), QTime(9, 7, 59), Qt::LocalTime), "2025-6-09 9.07.59 AM"},
      {QDateTime(QDate(2025, 6, 9), QTime(23, 59, 59), Qt::LocalTime), "2025-6-09 11.59.59 PM"},
  };
  // Hours 0 and 12 are the edge cases: both print as 12, with AM for midnight and PM for noon,
  // while 23 becomes 11 PM.
  for (const auto& c : cases) EXPECT_EQ(Diagnostics::logTimestamp(c.time), QString::fromUtf8(c.text));
}

TEST(LogLine, LevelTexts) {
  const struct {
    int raw;
    const char* text;
  } cases[] = {{0, "Undefined"}, {1, "Debug"},  {2, "Info"},         {3, "Notice"},
               {4, "Error"},     {5, "Fault"},  {17, "Unknown (17)"}, {-1, "Unknown (-1)"}};
  // A number outside 0 to 5 is kept in the text, as in Unknown (17), so an odd stored level stays
  // visible to the reader.
  for (const auto& c : cases) EXPECT_EQ(logLevelText(c.raw), QString::fromUtf8(c.text));
  // There is no warning level among the texts above, so spdlog's warn is shown as a notice and its
  // critical as a fault.
  EXPECT_EQ(logLevel(spdlog::level::warn), LogLevel::notice);
  EXPECT_EQ(logLevel(spdlog::level::critical), LogLevel::fault);
}

TEST(LogFileNames, NamesFromTheCurrentTime) {
  // 24-hour times: afternoon and the hour after midnight cannot be mistaken for each other.
  EXPECT_EQ(Diagnostics::logFileName(kMarch7), QStringLiteral("quorvel_2025-03-07-14.05.09.log"));
  EXPECT_EQ(Diagnostics::logFileName(QDateTime(QDate(2025, 3, 7), QTime(0, 5, 9), Qt::LocalTime)),
            QStringLiteral("quorvel_2025-03-07-00.05.09.log"));
  EXPECT_EQ(Diagnostics::readableLogFileName(kMarch7), QStringLiteral("Quorvel 2025-3-07 2.05.09 PM.log"));
}

TEST_F(LogStoreFixture, OnlyThisProcessesEntriesOfTheSubsystemWholeAndInOrder) {
  const auto source = writeStore(
      {record(kMarch7.addSecs(-20), "first"), record(kMarch7.addSecs(-15), "other process", 2, "App", kPid + 1),
       record(kMarch7.addSecs(-10), "other subsystem", 2, "App", kPid, "org.example.other"),
       record(kMarch7.addSecs(-5), "line one\nline two \"quoted\" \xC3\xA9", 4, "Speech Client 24423")},
      "{\"time\":1,\"pid\":4242,\"subsys");  // a torn last line
  // The second record fails on the pid and the third on the subsystem. The torn line carries the
  // right pid but is no complete record, so it is skipped without failing the export. 14:05:09
  // less 20 seconds gives 2.04.49 PM. A line feed stored in a message comes out unchanged.
  EXPECT_EQ(collect(LogInterval::allTime, source),
            QStringLiteral("2025-3-07 2.04.49 PM Info [Data Controller] first\n"
                           "2025-3-07 2.05.04 PM Error [Speech Client 24423] line one\nline two \"quoted\" \u00e9\n"));
}

TEST_F(LogStoreFixture, IntervalsStartAtTheirFirstIncludedMoment) {
  const QDateTime now = kMarch7;
  const QDateTime midnight(now.date(), QTime(0, 0), Qt::LocalTime);
  // With now at 14:05:09 the last hour starts at 13:05:09: 3601 seconds ago is one second too
  // early and 3599 seconds ago is one second inside. The pair around midnight tests the start of
  // today in the same way.
  const auto source = writeStore({record(midnight.addDays(-1), "yesterday"), record(midnight.addSecs(-1), "before midnight"),
                                  record(midnight, "midnight"), record(now.addSecs(-3601), "3601 s ago"),
                                  record(now.addSecs(-3599), "3599 s ago"), record(now, "now")});
  // Reduces each exported line to what follows the first "] ", which is the message. It relies on
  // these messages holding no line feed, since a second line would be taken for an entry.
  auto messages = [&](LogInterval interval) {
    QStringList kept;
    for (const QString& line : collect(interval, source, now).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      kept << line.section(QStringLiteral("] "), 1);
    return kept;
  };
  EXPECT_EQ(messages(LogInterval::lastHour), (QStringList{"3599 s ago", "now"}));
  // The entry stamped exactly at midnight belongs to today, so the lower bound is inclusive.
  EXPECT_EQ(messages(LogInterval::today), (QStringList{"midnight", "3601 s ago", "3599 s ago", "now"}));
  EXPECT_EQ(messages(LogInterval::allTime).size(), 6);
  EXPECT_EQ(description(LogInterval::lastHour), QStringLiteral("Logs from the last hour"));
  EXPECT_EQ(description(LogInterval::allTime), QStringLiteral("Logs from all time"));
}

TEST_F(LogStoreFixture, EmptyStoreGivesEmptyTextAndMissingStoreAnError) {
  // A store without records is a success with empty text; collect would report an error result as
  // a failure.
  EXPECT_EQ(collect(LogInterval::allTime, writeStore({})), QString());

  const auto missing = Diagnostics::collectLogs(LogInterval::allTime, LogSource{dir.filePath("none"), kPid}, kMarch7);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, LogExportError::Kind::logUnreadable);
  // A source without a path means that no log file is in use, which is told apart from a path that
  // cannot be read.
  const auto off = Diagnostics::collectLogs(LogInterval::allTime, LogSource{}, kMarch7);
  ASSERT_FALSE(off.has_value());
  EXPECT_EQ(off.error().kind, LogExportError::Kind::noLogFile);
}

TEST_F(LogStoreFixture, WrittenLogFileIsPrivateToTheUser) {
  const auto source = writeStore({record(kMarch7, "Saved", 4)});
  // Neither of the two folder levels exists yet, so writeLogFile has to create both.
  const QString exports = dir.filePath(QStringLiteral("cache/Log Exports"));
  const auto url = Diagnostics::writeLogFile(source, exports, kMarch7);
  ASSERT_TRUE(url.has_value()) << url.error().description().toStdString();
  EXPECT_EQ(url->toLocalFile(), exports + QStringLiteral("/quorvel_2025-03-07-14.05.09.log"));
  EXPECT_EQ(mode(exports), 0700u);
  EXPECT_EQ(mode(url->toLocalFile()), 0600u);
  QFile written(url->toLocalFile());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("2025-3-07 2.05.09 PM Error [Data Controller] Saved\n"));
  // Hidden entries are listed too, so a leftover temporary file beside the export would fail the
  // test.
  EXPECT_EQ(QDir(exports).entryList(QDir::Files | QDir::Hidden), QStringList{"quorvel_2025-03-07-14.05.09.log"});
}

TEST_F(LogStoreFixture, ExistingExportFolderIsMadePrivateAndAnEmptyLogStillWritten) {
  const QString exports = dir.filePath(QStringLiteral("exports"));
  ASSERT_TRUE(QDir().mkpath(exports));
  // The folder starts as 0705, open to other users, so the check for 0700 below proves that an
  // existing folder is narrowed and not just accepted.
  ASSERT_TRUE(QFile::setPermissions(exports, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                 QFile::ReadOther | QFile::ExeOther));
  const auto url = Diagnostics::writeLogFile(writeStore({}), exports, kMarch7);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(mode(exports), 0700u);
  EXPECT_EQ(QFileInfo(url->toLocalFile()).size(), 0);
}

TEST_F(LogStoreFixture, NothingIsWrittenWhenTheLogCannotBeRead) {
  const QString exports = dir.filePath(QStringLiteral("exports"));
  const auto url = Diagnostics::writeLogFile(LogSource{dir.filePath("none"), kPid}, exports, kMarch7);
  ASSERT_FALSE(url.has_value());
  // The log has to be read before the folder is made; otherwise a failed export would leave an
  // empty folder behind.
  EXPECT_FALSE(QFileInfo::exists(exports));

  const QString target = dir.filePath(QStringLiteral("chosen.log"));
  // The same rule holds for a target chosen by the caller: a failed read must not leave an empty
  // file there.
  ASSERT_FALSE(Diagnostics::writeLogs(QUrl::fromLocalFile(target), LogSource{dir.filePath("none"), kPid}));
  EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(LogStoreFixture, ExportFolderIsNotInTheSharedTemporaryDirectory) {
  // The variable is set just around the call that looks up the cache folder, so the expected
  // prefix lies inside this test's own folder.
  qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home-cache"))));
  const QString exports = Diagnostics::logExportDirectory();
  qunsetenv("XDG_CACHE_HOME");
  EXPECT_TRUE(exports.startsWith(dir.filePath(QStringLiteral("home-cache")) + QLatin1Char('/'))) << exports.toStdString();
  EXPECT_TRUE(exports.endsWith(QStringLiteral("/Log Exports")));
}

// The loggers' own file read back: what a person gets from the export.
TEST_F(LogStoreFixture, EntriesOfTheLoggersAreExported) {
  // Static because the process keeps logging into this folder after the test ends; the fixture's
  // folder would be deleted under the open file.
  static QTemporaryDir dataHome;
  // File output is started once per process. If a log file is already in use, as on a repeated
  // run, the start and its checks are skipped.
  if (Logging::logFilePath().empty()) {
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    const QString path = QString::fromStdString(Logging::startFileOutput());
    qunsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(path.startsWith(dataHome.path() + QLatin1Char('/'))) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith(QStringLiteral("-%1.jsonl").arg(::getpid())));
    EXPECT_EQ(mode(QFileInfo(path).absolutePath()), 0700u);
  }
  EXPECT_EQ(mode(QString::fromStdString(Logging::logFilePath())), 0600u);
  // A fresh identifier ties the checks to this run, as the log file may also hold entries of other
  // tests.
  const std::string marker = "marker " + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  // Debug entries reach the file only when asked.
  Logging::logger("Data Controller")->debug("{} left out", marker);
  Logging::setFileKeepsDebug(true);
  Logging::logger("Data Controller")->debug("{}\nsecond line", marker);
  Logging::setFileKeepsDebug(false);
  Logging::logger("Data Controller")->debug("{} left out again", marker);
  Logging::logger("Export Test")->warn("{} warned", marker);

  // No source is passed, so the defaults have to lead to the file the loggers are writing and to
  // this process.
  const auto text = Diagnostics::collectLogs(LogInterval::lastHour);
  ASSERT_TRUE(text.has_value()) << text.error().description().toStdString();
  const QString m = QString::fromStdString(marker);
  // A line feed in a message never starts a line of its own.
  EXPECT_TRUE(text->contains(QStringLiteral(" Debug [Data Controller] ") + m + QStringLiteral("\\nsecond line\n")));
  EXPECT_TRUE(text->contains(QStringLiteral(" Notice [Export Test] ") + m + QStringLiteral(" warned\n")));
  // This text is also the beginning of "left out again", so one check covers the debug entries
  // before and after the switch was on.
  EXPECT_FALSE(text->contains(m + QStringLiteral(" left out"))) << text->toStdString();
}

}  // namespace
}  // namespace quorvel
