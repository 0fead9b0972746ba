/*
 * Checks how log files are kept within limits of age and size, and that an export still reads what
 * remains. Two tests lay out files with chosen sizes and ages and call LogFolder::tidy with a
 * fixed time. The third sends a flood of entries through a real LogFileSink, which splits its
 * output into parts, and then reads them back with collectLogs.
 */
#include "Diagnostics/LogExport.h"
#include "Logging/LogFileSink.h"
#include "Logging/LogFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <spdlog/logger.h>

#include <gtest/gtest.h>
#include <unistd.h>

namespace quorvel {
namespace {

// File ages are counted back from this moment and it is passed to tidy as the current time, so
// results do not depend on the clock.
const QDateTime kNow = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

class LogFolderTest : public ::testing::Test {
 protected:
  // A log file of `size` bytes last written `age` before kNow.
  QString write(const QString& name, qint64 size, qint64 ageSeconds) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    // Buffered bytes must be written before the time is set, because a later write would set the
    // modification time to the present again.
    file.flush();
    EXPECT_TRUE(file.setFileTime(kNow.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    return path;
  }
  QStringList left() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

  QTemporaryDir dir;
};

TEST_F(LogFolderTest, OldestFilesGoFirstUntilTheFolderFits) {
  const QString current = write("quorvel-20260601-120000-7.jsonl", 400, 0);
  write("quorvel-20260601-110000-6.jsonl", 300, 3600);
  write("quorvel-20260531-120000-5.jsonl", 200, 86400);
  write("quorvel-20260530-120000-4.jsonl", 50, 2 * 86400);  // would fit, but is older than one that did not
  write("quorvel-20260601-120000-7.1.jsonl", 100, 60);
  write("notes.txt", 5000, 30 * 86400);                     // not a log: never touched
  // Counting from the newest, 400 + 100 + 300 = 800 bytes fit into 900. The next 200 would make
  // 1000, so that file goes, and the older one of 50 bytes goes with it although 850 would fit.
  LogFolder::tidy(dir.path(), current, 900, kNow);
  EXPECT_EQ(left(), (QStringList{"notes.txt", "quorvel-20260601-110000-6.jsonl", "quorvel-20260601-120000-7.1.jsonl",
                                 "quorvel-20260601-120000-7.jsonl"}));
}

TEST_F(LogFolderTest, TwoWeeksOldFilesGoAndTheCurrentFileAlwaysStays) {
  const QString current = write("quorvel-20260601-120000-7.jsonl", 5000, 0);
  write("quorvel-20260518-120000-3.jsonl", 10, 14 * 86400 + 60);
  write("quorvel-20260520-120000-4.jsonl", 10, 12 * 86400);
  // The limit of 1048576 bytes is far above the sizes here, so age alone decides: 14 days and a
  // minute is too old, 12 days is not.
  LogFolder::tidy(dir.path(), current, 1 << 20, kNow);
  EXPECT_EQ(left(), (QStringList{"quorvel-20260520-120000-4.jsonl", "quorvel-20260601-120000-7.jsonl"}));
  LogFolder::tidy(dir.path(), current, 100, kNow);  // the current file alone is over the limit
  EXPECT_EQ(left(), QStringList{"quorvel-20260601-120000-7.jsonl"});
}

// A process that logs a lot fills part after part; the folder stays within its limit and the
// export reads what is left, in order, up to the newest entry.
TEST_F(LogFolderTest, AFullFileBecomesAPartAndTheFolderStaysWithinItsLimit) {
  const QString path = dir.filePath(QStringLiteral("quorvel-20260601-120000-%1.jsonl").arg(::getpid()));
  constexpr qint64 kPart = 4000;
  constexpr qint64 kFolder = 12000;
  auto sink = std::make_shared<LogFileSink>(path.toStdString(), LogFileSink::Limits{kPart, kFolder});
  spdlog::logger logger("Flood", sink);
  constexpr int kEntries = 1000;
  // Each entry takes over 60 bytes, so 1000 of them exceed 60000 bytes and the folder limit of
  // 12000 must force removals. The number is padded to four digits for reading it back below.
  for (int i = 0; i < kEntries; ++i) logger.info("entry {:04} {}", i, std::string(60, 'y'));
  logger.flush();

  qint64 total = 0;
  for (const auto& info : QDir(dir.path()).entryInfoList(QDir::Files)) total += info.size();
  // One part on top of the folder limit is tolerated.
  EXPECT_LE(total, kFolder + kPart);
  EXPECT_GE(LogFolder::filesOf(path).size(), 3);

  const auto text = Diagnostics::collectLogs(LogInterval::allTime, {path, ::getpid()}, QDateTime::currentDateTime());
  ASSERT_TRUE(text.has_value()) << text.error().description().toStdString();
  const QStringList lines = text->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_LT(lines.size(), kEntries) << "the oldest entries were removed";
  int previous = -1;
  for (const auto& line : lines) {
    const int number = line.section(QStringLiteral("entry "), 1).left(4).toInt();
    // The first surviving entry may have any number. From there each must be one higher, so a gap,
    // a repeat or parts read in the wrong order fail here.
    EXPECT_EQ(number, previous < 0 ? number : previous + 1) << line.toStdString();
    previous = number;
  }
  EXPECT_EQ(previous, kEntries - 1);
}

}  // namespace
}  // namespace quorvel
