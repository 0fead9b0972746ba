#include "Data/DocumentStore.h"

#include "CommonHelpers/MainThread.h"
#include "Diagnostics/Crashes.h"
#include "Diagnostics/Logging.h"
#include "DocumentSchema/DocumentMigration.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

ReportedError reportedError(const CodecError& error) {
  return ReportedError{QStringLiteral("CodecError"), static_cast<qint64>(error.kind), error.description()};
}

QString systemError(const QString& what, const QString& path, int error) {
  return QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)));
}

// Creates the file owner-only before the settings store writes it for the first time, so its
// contents are never readable by others, not even between a write and the chmod after it.
void prepareOwnerOnlyFile(const QString& path) {
  if (path.isEmpty() || QFileInfo::exists(path)) return;
  const auto native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) ::close(fd);
}

// Owner-only, and only when the path is a regular file: never a directory someone pointed
// the settings at.
void restrictToOwner(const QString& path) {
  if (path.isEmpty()) return;
  const auto native = QFile::encodeName(path);
  struct stat info {};
  if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if ((info.st_mode & 07777) != (S_IRUSR | S_IWUSR)) ::chmod(native.constData(), S_IRUSR | S_IWUSR);
}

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

// Writes the whole file or nothing: a temporary file beside it, created owner-only, flushed
// to disk and renamed over it. A crash at any moment leaves the old or the new file.
DocumentStore::SaveResult replaceFile(const QString& path, const std::string& bytes) {
  const QByteArray target = QFile::encodeName(path);
  QByteArray temporary = target + ".saving-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return tl::unexpected(systemError(QStringLiteral("Could not create a file beside"), path, errno));
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  const bool written = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  const int writeError = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temporary.constData());
    return tl::unexpected(systemError(QStringLiteral("Could not write"), path, writeError));
  }
  if (::rename(temporary.constData(), target.constData()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.constData());
    return tl::unexpected(systemError(QStringLiteral("Could not replace"), path, renameError));
  }
  const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
  if (const int dir = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

// An earlier copy of the same bytes (the same unreadable document started again).
std::optional<QString> existingCopy(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  const auto copies = info.dir().entryInfoList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files);
  for (const auto& copy : copies) {
    if (copy.size() != bytes.size()) continue;
    QFile file(copy.filePath());
    if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes) return copy.filePath();
  }
  return std::nullopt;
}

// A new owner-only file "<path>.unreadable-<UTC time>[-n]" holding `bytes`, unless one
// holds them already.
tl::expected<QString, QString> writeAsideCopy(const QString& path, const QByteArray& bytes) {
  if (auto existing = existingCopy(path, bytes)) return *existing;
  const QString stem =
      path + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const QString name = attempt == 1 ? stem : stem + QLatin1Char('-') + QString::number(attempt);
    const QByteArray native = QFile::encodeName(name);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return tl::unexpected(systemError(QStringLiteral("Could not create"), name, errno));
    }
    const bool written = writeAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (written) return name;
    ::unlink(native.constData());
    return tl::unexpected(systemError(QStringLiteral("Could not write"), name, writeError));
  }
  return tl::unexpected(QStringLiteral("No free name for a copy of %1").arg(QDir::toNativeSeparators(path)));
}

QString documentPathBeside(const QString& settingsPath) {
  if (settingsPath.isEmpty()) return {};
  const QFileInfo info(settingsPath);
  return info.dir().filePath(info.completeBaseName() + QStringLiteral(".persistedData"));
}

}  // namespace

DocumentStore::DocumentStore(std::shared_ptr<QSettings> settings)
    : settings_(std::move(settings)), documentPath_(documentPathBeside(settings_->fileName())) {
  writer_.setMaxThreadCount(1);
  // A file left readable by an older version or by a copy holds passwords: closed at once.
  restrictToOwner(settings_->fileName());
  restrictToOwner(documentPath_);
}

DocumentStore::~DocumentStore() { writer_.waitForDone(); }

std::optional<QByteArray> DocumentStore::storedBytes() const {
  if (!documentPath_.isEmpty() && QFileInfo::exists(documentPath_)) {
    QFile file(documentPath_);
    if (file.open(QIODevice::ReadOnly)) return file.readAll();
    Logging::logger("DataController")
        ->error("The stored document {} cannot be read: {}", documentPath_.toStdString(), file.errorString().toStdString());
    return std::nullopt;
  }
  if (settings_->contains(kKey)) return settings_->value(kKey).toByteArray();
  return std::nullopt;
}

QVDocument DocumentStore::load() {
  const auto bytes = storedBytes();
  if (!bytes && !documentPath_.isEmpty() && QFileInfo::exists(documentPath_)) {
    // Something is there that cannot be read or copied: it is never replaced by this run.
    std::lock_guard lock(asideMutex_);
    unreplaceable_ = QStringLiteral("The stored document %1 cannot be read, so it is not replaced.")
                         .arg(QDir::toNativeSeparators(documentPath_));
  }
  auto loaded = loadStoredDocument(bytes ? std::optional<std::string_view>(std::string_view(bytes->constData(), bytes->size()))
                                         : std::nullopt);
  if (loaded.error) {
    const auto text = loaded.error->description();
    Logging::logger("DataController")->error("Error loading data. {}", text.toStdString());
    Crashes::report(Crashes::Error{QStringLiteral("Error loading data"), reportedError(*loaded.error)});
    {
      std::lock_guard lock(asideMutex_);
      unreadable_ = *bytes;
    }
    // Kept now; when that fails, every save tries again first and fails while it cannot.
    if (auto kept = keepAside(); !kept) Logging::logger("DataController")->error("{}", kept.error().toStdString());
  }
  return std::move(loaded.document);
}

DocumentStore::SaveResult DocumentStore::keepAside() {
  std::lock_guard lock(asideMutex_);
  if (unreplaceable_) return tl::unexpected(*unreplaceable_);
  if (!unreadable_ || keptAside_) return {};
  auto copy = writeAsideCopy(documentPath_, *unreadable_);
  if (!copy) {
    return tl::unexpected(QStringLiteral("The stored document cannot be read and could not be kept aside. ") + copy.error());
  }
  keptAside_ = *copy;
  Logging::logger("DataController")
      ->warn("The stored document cannot be read; its bytes were copied to {}", keptAside_->toStdString());
  return {};
}

std::optional<QString> DocumentStore::keptAsidePath() const {
  std::lock_guard lock(asideMutex_);
  return keptAside_;
}

DocumentStore::SaveResult DocumentStore::writeDocument(const std::function<QVDocument()>& build) {
  std::lock_guard lock(writeMutex_);
  const auto log = Logging::logger("Data Controller");
  if (auto kept = keepAside(); !kept) {
    log->error("Error saving data. {}", kept.error().toStdString());
    Crashes::report(Crashes::Error{QStringLiteral("Save data error"), ReportedError{QStringLiteral("FileError"), 0, kept.error()}});
    return kept;
  }
  auto encoded = encodeDocumentForStorage(build());
  if (!encoded) {
    log->error("Error persisting document data. {}", encoded.error().description().toStdString());
    Crashes::report(Crashes::Error{QStringLiteral("Save data error"), reportedError(encoded.error())});
    return tl::unexpected(encoded.error().description());
  }
  if (documentPath_.isEmpty()) return tl::unexpected(QStringLiteral("The settings have no file to store the document beside."));
  if (auto replaced = replaceFile(documentPath_, *encoded); !replaced) {
    log->error("Error saving data. {}", replaced.error().toStdString());
    Crashes::report(Crashes::Error{QStringLiteral("Save data error"), ReportedError{QStringLiteral("FileError"), 0, replaced.error()}});
    return replaced;
  }
  Crashes::report(Crashes::Message{QStringLiteral("Saved Data")});
  return {};
}

DocumentStore::SaveResult DocumentStore::save(const std::function<QVDocument()>& build) {
  waitForSaves();
  auto result = writeDocument(build);
  if (result) dropSettingsCopy();
  return result;
}

void DocumentStore::saveInBackground(std::function<QVDocument()> build, QObject* context,
                                     std::function<void(SaveResult)> done) {
  const auto generation = ++latestBackgroundSave_;
  // The context outlives the job (its store waits for the writer); the result is dropped
  // when the context is gone before the queued call runs.
  writer_.start([this, generation, build = std::move(build), context, done = std::move(done)]() mutable {
    // A later save holds a newer state: this one would only write what it overwrites.
    if (generation != latestBackgroundSave_.load()) return;
    auto result = writeDocument(build);
    postToMain(context, [done = std::move(done), result = std::move(result)] { done(result); });
  });
}

void DocumentStore::waitForSaves() { writer_.waitForDone(); }

void DocumentStore::dropSettingsCopy() {
  if (!settings_->contains(kKey)) return;
  settings_->remove(kKey);
  if (auto synced = sync(); !synced) Logging::logger("Data Controller")->error("{}", synced.error().toStdString());
}

DocumentStore::SaveResult DocumentStore::sync() {
  const auto path = settings_->fileName();
  prepareOwnerOnlyFile(path);
  settings_->sync();
  restrictToOwner(path);
  if (settings_->status() == QSettings::AccessError) {
    return tl::unexpected(QStringLiteral("The settings could not be written to %1.").arg(QDir::toNativeSeparators(path)));
  }
  return {};
}

}  // namespace quorvel
