#include "Data/DocumentStore.h"

#include "Diagnostics/Crashes.h"
#include "Diagnostics/Logging.h"
#include "DocumentSchema/DocumentMigration.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

ReportedError reportedError(const CodecError& error) {
  return ReportedError{QStringLiteral("CodecError"), static_cast<qint64>(error.kind), error.description()};
}

// Creates the file owner-only before the store writes it for the first time, so its
// contents are never readable by others, not even between a write and the chmod after it.
void prepareOwnerOnlyFile(const QString& path) {
  if (path.isEmpty() || QFileInfo::exists(path)) return;
  const auto native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) ::close(fd);
}

}  // namespace

DocumentStore::DocumentStore(std::shared_ptr<QSettings> settings) : settings_(std::move(settings)) {}

QVDocument DocumentStore::load() const {
  std::optional<std::string> bytes;
  if (settings_->contains(kKey)) bytes = settings_->value(kKey).toByteArray().toStdString();
  auto loaded = loadStoredDocument(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt);
  if (loaded.error) {
    const auto text = loaded.error->description();
    Logging::logger("DataController")->error("Error loading data. {}", text.toStdString());
    Crashes::report(Crashes::Error{QStringLiteral("Error loading data"), reportedError(*loaded.error)});
  }
  return std::move(loaded.document);
}

bool DocumentStore::save(const QVDocument& document) {
  auto encoded = encodeDocumentForStorage(document);
  if (!encoded) {
    Logging::logger("Data Controller")
        ->error("Error persisting document data. {}", encoded.error().description().toStdString());
    Crashes::report(Crashes::Error{QStringLiteral("Save data error"), reportedError(encoded.error())});
    return false;
  }
  settings_->setValue(kKey, QByteArray::fromStdString(*encoded));
  sync();
  Crashes::report(Crashes::Message{QStringLiteral("Saved Data")});
  return true;
}

void DocumentStore::sync() {
  const auto path = settings_->fileName();
  prepareOwnerOnlyFile(path);
  settings_->sync();
  if (!path.isEmpty() && QFileInfo::exists(path)) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
}

}  // namespace quorvel
