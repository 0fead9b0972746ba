/*
 * Turns a stored configuration into file bytes and back, reporting each failure as a kind with
 * either the codec's error or a text. Reading from disk derives the content type from the name,
 * checks the size, then hands the bytes to read, which repeats the checks and decodes. Writing
 * encodes first and touches the disk only once the bytes exist.
 */
#include "Model/SessionConfigurationDocument.h"

#include "DocumentSchema/MessageCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorvel {

namespace {

using Kind = ConfigurationDocumentError::Kind;

tl::unexpected<ConfigurationDocumentError> failure(Kind kind, QString detail = {}) {
  return tl::unexpected(ConfigurationDocumentError{kind, std::nullopt, std::move(detail)});
}

}  // namespace

// The comparison is case-sensitive and looks at the part after the last dot: "a.b.qvconfig"
// matches, "a.QVCONFIG" does not.
QString SessionConfigurationDocument::contentType(const QString& path) {
  return QFileInfo(path).suffix() == kFileExtension ? kContentType : QString();
}

tl::expected<SessionConfigurationDocument, ConfigurationDocumentError> SessionConfigurationDocument::read(
    const QString& contentType, const std::optional<QByteArray>& regularFileContents) {
  // The order decides which error is reported: a wrong type wins over missing contents, and size
  // is checked before the decoder sees any bytes.
  if (contentType != kContentType) return failure(Kind::invalidFileType);
  if (!regularFileContents) return failure(Kind::noData);
  if (regularFileContents->size() > kMaximumFileSize) return failure(Kind::tooLarge);
  auto decoded = MessageCodec::decodeJson<QVConfiguration>(*regularFileContents);
  if (!decoded) return tl::unexpected(ConfigurationDocumentError{Kind::malformed, decoded.error(), {}});
  return SessionConfigurationDocument(std::move(*decoded));
}

tl::expected<SessionConfigurationDocument, ConfigurationDocumentError> SessionConfigurationDocument::readFile(
    const QString& path) {
  const QString type = contentType(path);
  if (type.isEmpty()) return failure(Kind::invalidFileType);
  const QFileInfo info(path);
  // A missing path or a directory is passed on without contents and so ends as noData, not as a
  // file system error.
  if (!info.exists() || !info.isFile()) return read(type, std::nullopt);
  if (info.size() > kMaximumFileSize) return failure(Kind::tooLarge);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return failure(Kind::fileSystem, file.errorString());
  // One byte more than allowed bounds the memory used, yet lets read notice a file that grew after
  // the size check: 67,108,865 bytes arrive and are refused as tooLarge.
  const QByteArray contents = file.read(kMaximumFileSize + 1);
  if (file.error() != QFileDevice::NoError) return failure(Kind::fileSystem, file.errorString());
  return read(type, contents);
}

tl::expected<QByteArray, ConfigurationDocumentError> SessionConfigurationDocument::fileContents() const {
  if (!sessionConfiguration) return failure(Kind::noData);
  auto encoded = MessageCodec::encodeJson(*sessionConfiguration);
  if (!encoded) return tl::unexpected(ConfigurationDocumentError{Kind::malformed, encoded.error(), {}});
  return QByteArray::fromStdString(*encoded);
}

tl::expected<void, ConfigurationDocumentError> SessionConfigurationDocument::writeFile(const QString& path) const {
  auto contents = fileContents();
  if (!contents) return tl::unexpected(contents.error());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return failure(Kind::fileSystem, file.errorString());
  // The file carries sharing passwords: only its owner may read it.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(*contents) != contents->size()) {
    file.cancelWriting();
    return failure(Kind::fileSystem, file.errorString());
  }
  // QSaveFile has written to a temporary file so far; only this step puts it in place of the
  // previous one.
  if (!file.commit()) return failure(Kind::fileSystem, file.errorString());
  return {};
}

}  // namespace quorvel
