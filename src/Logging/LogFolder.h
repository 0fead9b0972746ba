#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace quorvel {

// The folder of the process logs and its rules. A process writes "quorvel-<stamp>-<pid>.jsonl";
// once that file is full it is renamed to its next part ("….1.jsonl", "….2.jsonl", …) and a
// new one begins. The folder keeps files for two weeks and at most a total size: beyond
// that the oldest files go first, whichever process wrote them; the file being written stays.
class LogFolder {
 public:
  static constexpr qint64 kRetentionDays = 14;
  static constexpr qint64 kFolderLimit = 128LL * 1024 * 1024;
  static constexpr qint64 kPartLimit = 16LL * 1024 * 1024;

  // Removes what the rules leave no room for. `current` is never removed.
  static void tidy(const QString& directory, const QString& current, qint64 folderLimit = kFolderLimit,
                   const QDateTime& now = QDateTime::currentDateTimeUtc());

  // The name a full file at `path` moves to as its `part`-th part.
  static QString partPath(const QString& path, int part);

  // What is left of the log that is being written at `path`: its parts, oldest first, then it.
  static QStringList filesOf(const QString& path);
};

}  // namespace quorvel
