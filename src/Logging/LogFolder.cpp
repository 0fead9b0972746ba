/*
 * Applies the age and size rules to the log folder, and builds and finds the numbered parts of a
 * log. Tidying sorts the files newest first and walks them with a running total, removing from the
 * first one that does not fit. Part names are built and recognised around the same stem and
 * suffix, so partPath and filesOf must change together.
 */
#include "Logging/LogFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <map>

namespace quorvel {

namespace {

const QString kSuffix = QStringLiteral(".jsonl");

// A path without the suffix comes back unchanged.
QString stem(const QString& path) { return path.endsWith(kSuffix) ? path.chopped(kSuffix.size()) : path; }

}  // namespace

void LogFolder::tidy(const QString& directory, const QString& current, qint64 folderLimit, const QDateTime& now) {
  const QFileInfo currentFile(current);
  const QDateTime cutoff = now.addDays(-kRetentionDays);
  // Newest first. Parts of one log written within the same millisecond are ordered by their
  // number, the file being written after all of them.
  const QRegularExpression partName(QStringLiteral("\\.(\\d+)\\.jsonl$"));
  auto rank = [&](const QFileInfo& file) {
    const auto match = partName.match(file.fileName());
    return match.hasMatch() ? match.captured(1).toLongLong() : std::numeric_limits<qint64>::max();
  };
  QFileInfoList files = QDir(directory).entryInfoList({QStringLiteral("quorvel-*.jsonl")}, QDir::Files);
  std::sort(files.begin(), files.end(), [&](const QFileInfo& a, const QFileInfo& b) {
    const qint64 aTime = a.lastModified().toMSecsSinceEpoch();
    const qint64 bTime = b.lastModified().toMSecsSinceEpoch();
    return aTime != bTime ? aTime > bTime : rank(a) > rank(b);
  });
  // The current file takes its share of the limit first, although the loop skips it.
  qint64 total = currentFile.exists() ? currentFile.size() : 0;
  bool full = false;
  // Once one file finds no room, every older one goes too.
  for (const auto& file : files) {
    if (file.absoluteFilePath() == currentFile.absoluteFilePath()) continue;
    // With a limit of 100, a current file of 30 and older files of 50, 40 and 10, the 50 is kept
    // (80), the 40 would make 120 and goes, and the 10 goes too although it would fit.
    full = full || total + file.size() > folderLimit;
    if (full || file.lastModified().toUTC() < cutoff) {
      QFile::remove(file.absoluteFilePath());
    } else {
      total += file.size();
    }
  }
}

// Part 2 of "a.jsonl" is "a.2.jsonl".
QString LogFolder::partPath(const QString& path, int part) { return stem(path) + QLatin1Char('.') + QString::number(part) + kSuffix; }

QStringList LogFolder::filesOf(const QString& path) {
  const QFileInfo info(path);
  const QString base = QFileInfo(stem(path)).fileName();
  // The wildcard below also lets through names such as "a.old.jsonl"; this anchored pattern takes
  // only digits between stem and suffix.
  const QRegularExpression partName(QLatin1Char('^') + QRegularExpression::escape(base) + QStringLiteral("\\.(\\d+)") +
                                    QRegularExpression::escape(kSuffix) + QLatin1Char('$'));
  // Keyed by number, so part 10 follows part 2, which sorting by name would reverse.
  std::map<qint64, QString> parts;
  for (const auto& name : info.dir().entryList({base + QStringLiteral(".*") + kSuffix}, QDir::Files)) {
    if (const auto match = partName.match(name); match.hasMatch()) {
      parts.emplace(match.captured(1).toLongLong(), info.dir().filePath(name));
    }
  }
  QStringList files;
  for (const auto& [number, file] : parts) files.append(file);
  if (info.exists()) files.append(path);
  return files;
}

}  // namespace quorvel
