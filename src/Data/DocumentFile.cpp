/*
 * Reads, replaces and copies a single file through POSIX calls and returns failures as text.
 * replace() resolves links with target(), fills and flushes a temporary file beside the result,
 * then renames it into place, so a reader opening the path finds the old contents or the new, not
 * a mixture. removeLeftovers() recognises the temporary names replace() creates, so the two must
 * agree on suffix and pattern. keepAside() writes under a new name and leaves the file at the path
 * alone.
 */
#include "Data/DocumentFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

// How many links a path may pass through, as the system allows.
constexpr int kMaximumLinks = 40;
// The temporary name's suffix (mkostemp replaces the X's).
constexpr char kSavingSuffix[] = ".saving-";

// Takes the error number as a value because a later close or unlink may overwrite errno.
QString systemError(const QString& what, const QString& path, int error) {
  return QStringLiteral("%1 %2: %3.").arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)));
}

// write() may accept only part of the data: if it takes 4 of 10 bytes, the loop goes on with the 6
// from offset 4. After false, errno still holds the cause.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool isLink(const QByteArray& native) {
  struct stat info {};
  return ::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// An earlier copy of the same bytes (the same unreadable file found again).
std::optional<QString> existingCopy(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  const auto copies = info.dir().entryInfoList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
  for (const auto& copy : copies) {
    // Comparing sizes first means only files that could match are read.
    if (copy.size() != bytes.size()) continue;
    QFile file(copy.filePath());
    if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes) return copy.filePath();
  }
  return std::nullopt;
}

QString tooLarge(const QString& path, qint64 maximumSize) {
  return QStringLiteral("%1 is larger than the %2 MB a stored document may have.")
      .arg(QDir::toNativeSeparators(path))
      .arg(maximumSize / (1024 * 1024));
}

}  // namespace

QString DocumentFile::target() const {
  QString current = path_;
  // Going link by link gives a path even when the last target is missing. The bound ends a circle
  // of links.
  for (int hop = 0; hop < kMaximumLinks; ++hop) {
    const QByteArray native = QFile::encodeName(current);
    if (!isLink(native)) return current;
    const QString link = QFileInfo(current).symLinkTarget();
    if (link.isEmpty()) return current;
    current = link;
  }
  return current;
}

bool DocumentFile::exists() const {
  struct stat info {};
  return ::lstat(QFile::encodeName(path_).constData(), &info) == 0;
}

tl::expected<std::optional<QByteArray>, QString> DocumentFile::read() const {
  const QByteArray native = QFile::encodeName(path_);
  // Non-blocking, so a FIFO without a writer answers at once instead of waiting for one.
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return tl::unexpected(systemError(QStringLiteral("Could not open"), path_, errno));
  }
  struct stat info {};
  // Asks the open descriptor, not the path, so the file checked is the one read even if the path
  // is replaced meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return tl::unexpected(QStringLiteral("%1 is not a regular file.").arg(QDir::toNativeSeparators(path_)));
  }
  if (info.st_size > maximumSize_) {
    ::close(fd);
    return tl::unexpected(tooLarge(path_, maximumSize_));
  }
  // Bounded also when the file grows while it is read.
  QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
  qsizetype filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > maximumSize_) break;
      // The buffer may grow to one byte over the limit, which tells a full file from one too
      // large. With a limit of 100, a 100-byte file gets a 101-byte buffer, the next read returns
      // 0 and it is accepted; a 101st byte would make filled 101 and it is refused.
      bytes.resize(std::min<qsizetype>(bytes.size() + 64 * 1024, maximumSize_ + 1));
    }
    const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<std::size_t>(bytes.size() - filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int readError = errno;
      ::close(fd);
      return tl::unexpected(systemError(QStringLiteral("Could not read"), path_, readError));
    }
    if (got == 0) break;
    filled += got;
  }
  ::close(fd);
  if (filled > maximumSize_) {
    return tl::unexpected(tooLarge(path_, maximumSize_));
  }
  // Drops the uninitialized tail left by the spare room, or by a file that shrank after its size
  // was taken.
  bytes.truncate(filled);
  return bytes;
}

tl::expected<void, QString> DocumentFile::replace(const std::string& bytes) const {
  // Beside the link's target and renamed over it: the file the link names gets the change.
  const QString destination = target();
  const QByteArray native = QFile::encodeName(destination);
  // A first save can come before anything else made the folder (a fresh home quit at once).
  std::error_code madeFolder;
  if (const auto folder = std::filesystem::path(native.constData()).parent_path(); !folder.empty()) {
    std::filesystem::create_directories(folder, madeFolder);
  }
  if (madeFolder) {
    return tl::unexpected(systemError(QStringLiteral("Could not create the folder of"), destination, madeFolder.value()));
  }
  // mkostemp writes the chosen name into this buffer, so "notes.json" may give
  // "notes.json.saving-aB3xY9"; the rename and the clean-up below use that name.
  QByteArray temporary = native + kSavingSuffix + "XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return tl::unexpected(systemError(QStringLiteral("Could not create a file beside"), destination, errno));
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  // Flushed before the rename, or a crash could leave the final name on contents that never
  // reached the disk.
  const bool written = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  const int writeError = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temporary.constData());
    return tl::unexpected(systemError(QStringLiteral("Could not write"), destination, writeError));
  }
  if (::rename(temporary.constData(), native.constData()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.constData());
    return tl::unexpected(systemError(QStringLiteral("Could not replace"), destination, renameError));
  }
  // Flushing the folder makes the rename itself durable. A failure here is not reported, as the
  // new contents are already in place.
  const QByteArray directory = QFile::encodeName(QFileInfo(destination).absolutePath());
  if (const int dir = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

int DocumentFile::removeLeftovers() const {
  // Beside the target, where replaces write, and beside the path, where older versions wrote.
  QList<QFileInfo> places{QFileInfo(target())};
  // Without a link both places are the same, and the folder is searched once.
  if (places.first().absoluteFilePath() != QFileInfo(path_).absoluteFilePath()) places.append(QFileInfo(path_));
  int removed = 0;
  for (const auto& place : places) {
    const QString prefix = place.fileName() + QLatin1String(kSavingSuffix);
    const QRegularExpression leftover(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(prefix) + QStringLiteral("[A-Za-z0-9]{6}")));
    const auto candidates = place.dir().entryInfoList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const auto& candidate : candidates) {
      // The wildcard search is only a first sieve; the anchored pattern decides.
      // "notes.json.saving-aB3xY9" goes, while "notes.json.saving-old" stays because its ending is
      // not six characters long.
      if (candidate.isSymLink() || !leftover.match(candidate.fileName()).hasMatch()) continue;
      if (QFile::remove(candidate.filePath())) ++removed;
    }
  }
  return removed;
}

tl::expected<QString, QString> DocumentFile::keepAside(const QByteArray& bytes) const {
  // Reusing an equal copy keeps repeated starts with the same unreadable file from piling up
  // copies.
  if (auto existing = existingCopy(path_, bytes)) return *existing;
  const QString stem =
      path_ + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const QString name = attempt == 1 ? stem : stem + QLatin1Char('-') + QString::number(attempt);
    const QByteArray native = QFile::encodeName(name);
    // O_EXCL makes an existing name fail with EEXIST, so no earlier copy is overwritten; the next
    // attempts add "-2", "-3" and so on up to "-100".
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return tl::unexpected(systemError(QStringLiteral("Could not create"), name, errno));
    }
    const bool written = writeAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    // The name is returned only after write and flush succeed; otherwise the partial copy is
    // removed.
    if (written) return name;
    ::unlink(native.constData());
    return tl::unexpected(systemError(QStringLiteral("Could not write"), name, writeError));
  }
  return tl::unexpected(QStringLiteral("No free name for a copy of %1.").arg(QDir::toNativeSeparators(path_)));
}

}  // namespace quorvel
