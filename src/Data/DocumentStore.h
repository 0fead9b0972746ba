#pragma once

#include "DocumentSchema/DocumentTypes.h"

#include <QSettings>

#include <memory>

namespace quorvel {

// The persisted document under "persistedData" in the settings store, and the store's
// file kept readable only by its owner.
class DocumentStore {
 public:
  static inline const QString kKey = QStringLiteral("persistedData");

  explicit DocumentStore(std::shared_ptr<QSettings> settings);

  // The stored document after migration, or the default document when nothing is stored or
  // the bytes do not decode (logged and reported; the bytes stay until the next save).
  QVDocument load() const;
  // Encodes and stores the whole document and writes the store to disk. On an encoding
  // failure nothing is stored. Returns whether it stored.
  bool save(const QVDocument& document);

  QSettings& settings() { return *settings_; }
  // Writes the store to disk and makes its file owner-only (0600).
  void sync();

 private:
  std::shared_ptr<QSettings> settings_;
};

}  // namespace quorvel
