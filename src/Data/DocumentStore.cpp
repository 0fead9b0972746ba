#include "Data/DocumentStore.h"

#include "CommonHelpers/MainThread.h"
#include "Diagnostics/Crashes.h"
#include "Logging/Logging.h"
#include "DocumentSchema/DocumentMigration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

ReportedError reportedError(const CodecError& error) {
  return ReportedError{QStringLiteral("CodecError"), static_cast<qint64>(error.kind), error.description()};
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

QString documentPathBeside(const QString& settingsPath) {
  if (settingsPath.isEmpty()) return {};
  const QFileInfo info(settingsPath);
  return info.dir().filePath(info.completeBaseName() + QStringLiteral(".persistedData"));
}

}  // namespace

DocumentStore::DocumentStore(std::shared_ptr<QSettings> settings)
    : settings_(std::move(settings)), document_(documentPathBeside(settings_->fileName()), kMaximumDocumentSize) {
  writer_.setMaxThreadCount(1);
  keepUnreadableSettingsAside();
  // A file left readable by an older version or by a copy holds passwords: closed at once.
  restrictToOwner(settings_->fileName());
  restrictToOwner(document_.path());
}

DocumentStore::~DocumentStore() { writer_.waitForDone(); }

// The settings store rewrites what it could not read as text with replacement characters:
// the original bytes are copied aside first, as an unreadable document's are.
void DocumentStore::keepUnreadableSettingsAside() {
  const DocumentFile file(settings_->fileName(), kMaximumDocumentSize);
  if (file.path().isEmpty()) return;
  const auto bytes = file.read();
  if (!bytes || !*bytes) return;
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(**bytes);
  if (!utf8.hasError() && !text.contains(QChar::Null) && settings_->status() != QSettings::FormatError) return;
  const auto log = Logging::logger("DataController");
  if (auto copy = file.keepAside(**bytes)) {
    log->warn("The settings file cannot be read as text; its bytes were copied to {}", copy->toStdString());
  } else {
    log->error("The settings file cannot be read as text and could not be kept aside. {}", copy.error().toStdString());
  }
}

tl::expected<std::optional<QByteArray>, QString> DocumentStore::readStored() const {
  if (!document_.path().isEmpty() && document_.exists()) {
    auto read = document_.read();
    if (!read || *read) return read;
  }
  if (settings_->contains(kKey)) return settings_->value(kKey).toByteArray();
  return std::nullopt;
}

std::optional<QByteArray> DocumentStore::storedBytes() const { return readStored().value_or(std::nullopt); }

QVDocument DocumentStore::load() {
  const auto log = Logging::logger("DataController");
  if (const int removed = document_.removeLeftovers()) {
    log->info("Removed {} unfinished write(s) of the stored document", removed);
  }
  const auto stored = readStored();
  if (!stored) {
    log->error("The stored document cannot be read: {}", stored.error().toStdString());
    // Something is there that cannot be read or copied: it is never replaced by this run.
    std::lock_guard lock(asideMutex_);
    unreplaceable_ = QStringLiteral("The stored document cannot be read, so it is not replaced. ") + stored.error();
  }
  const auto bytes = stored.value_or(std::nullopt);
  auto loaded = loadStoredDocument(bytes ? std::optional<std::string_view>(std::string_view(bytes->constData(), bytes->size()))
                                         : std::nullopt);
  if (loaded.error) {
    const auto text = loaded.error->description();
    log->error("Error loading data. {}", text.toStdString());
    Crashes::report(Crashes::Error{QStringLiteral("Error loading data"), reportedError(*loaded.error)});
    {
      std::lock_guard lock(asideMutex_);
      unreadable_ = *bytes;
    }
    // Kept now; when that fails, every save tries again first and fails while it cannot.
    if (auto kept = keepAside(); !kept) log->error("{}", kept.error().toStdString());
  }
  return std::move(loaded.document);
}

DocumentStore::SaveResult DocumentStore::keepAside() {
  std::lock_guard lock(asideMutex_);
  if (unreplaceable_) return tl::unexpected(*unreplaceable_);
  if (!unreadable_ || keptAside_) return {};
  auto copy = document_.keepAside(*unreadable_);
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
  if (document_.path().isEmpty()) return tl::unexpected(QStringLiteral("The settings have no file to store the document beside."));
  // What could not be read back at the next start is not written.
  if (encoded->size() > static_cast<std::size_t>(kMaximumDocumentSize)) {
    const auto text = QStringLiteral("The document is too large to be saved: %1 MB, of at most %2 MB.")
                          .arg(encoded->size() / (1024 * 1024))
                          .arg(kMaximumDocumentSize / (1024 * 1024));
    log->error("Error saving data. {}", text.toStdString());
    Crashes::report(Crashes::Error{QStringLiteral("Save data error"), ReportedError{QStringLiteral("FileError"), 0, text}});
    return tl::unexpected(text);
  }
  if (auto replaced = document_.replace(*encoded); !replaced) {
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
