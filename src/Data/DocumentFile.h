#pragma once

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

#include <optional>
#include <string>

namespace quorvel {

// One file the program keeps whole, wherever the user put it:
// - read only when it is a regular file no larger than the bound, so a FIFO, a device or a
//   huge file never hangs or exhausts the program;
// - replaced whole through a symbolic link (a document kept elsewhere and linked in gets
//   the change, and the link stays a link);
// - leftovers of a replace cut short by a crash are found beside the file they were for.
// Failures are descriptions for the log and the user.
class DocumentFile {
 public:
  DocumentFile(QString path, qint64 maximumSize) : path_(std::move(path)), maximumSize_(maximumSize) {}

  const QString& path() const { return path_; }
  qint64 maximumSize() const { return maximumSize_; }

  // The path with its symbolic links followed, also when the last target does not exist yet.
  QString target() const;

  // Whether anything, even a dangling link, stands at the path.
  bool exists() const;
  // The whole contents; none when nothing stands at the path (a dangling link included).
  tl::expected<std::optional<QByteArray>, QString> read() const;
  // Writes a temporary file beside the target, flushes it and renames it over the target.
  tl::expected<void, QString> replace(const std::string& bytes) const;
  // Removes what replaces cut short left beside the target; how many files went.
  int removeLeftovers() const;
  // An owner-only copy "<path>.unreadable-<UTC time>[-n]" of `bytes` beside the path, unless
  // one holds them already; where it is.
  tl::expected<QString, QString> keepAside(const QByteArray& bytes) const;

 private:
  QString path_;
  qint64 maximumSize_;
};

}  // namespace quorvel
