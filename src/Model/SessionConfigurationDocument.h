#pragma once

#include "DocumentSchema/DocumentTypes.h"
#include "Model/ConfigurationDocumentError.h"

#include <QByteArray>
#include <QString>
#include <tl/expected.hpp>

#include <optional>

namespace quorvel {

// A session configuration file: one configuration in the JSON mapping of the document.
// It reads only files of its own content type and refuses unknown keys.
class SessionConfigurationDocument {
 public:
  static inline const QString kContentType = QStringLiteral("com.quorvel.quorvel-session-configuration");
  static inline const QString kFileExtension = QStringLiteral("qvconfig");
  static constexpr qint64 kMaximumFileSize = 64 * 1024 * 1024;

  explicit SessionConfigurationDocument(std::optional<QVConfiguration> configuration = std::nullopt)
      : sessionConfiguration(std::move(configuration)) {}

  std::optional<QVConfiguration> sessionConfiguration;

  // A file offered with its content type and, when it is a regular file, its contents.
  static tl::expected<SessionConfigurationDocument, ConfigurationDocumentError> read(
      const QString& contentType, const std::optional<QByteArray>& regularFileContents);
  // A file on disk; its content type follows from the ".qvconfig" extension.
  static tl::expected<SessionConfigurationDocument, ConfigurationDocumentError> readFile(const QString& path);

  // The content type a file name stands for: ours for ".qvconfig", else empty.
  static QString contentType(const QString& path);

  // The file's bytes: compact UTF-8 JSON.
  tl::expected<QByteArray, ConfigurationDocumentError> fileContents() const;
  // Writes the file whole or not at all (the previous file stays on failure).
  tl::expected<void, ConfigurationDocumentError> writeFile(const QString& path) const;
};

}  // namespace quorvel
