#pragma once

#include "Data/DocumentFile.h"
#include "DocumentSchema/DocumentTypes.h"

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QThreadPool>

#include <tl/expected.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorvel {

// The persisted document, and the settings file it sits beside.
//
// The document is stored whole, as its binary encoding with nothing around it, in a file of
// its own beside the settings file ("<settings base name>.persistedData"), so a large
// document neither bloats the settings file nor makes every settings write slow. An older
// version kept it under "persistedData" in the settings: that copy is read while there is no
// document file, and removed after the first save.
//
// Both files are kept readable only by their owner. A stored document that cannot be read is
// copied aside (owner-only, the time in its name) before any save can replace it; so is a
// settings file that is not text. Only a regular file is read as the document; a document
// path that is a symbolic link is written through. Loading removes what saves cut short left.
class DocumentStore {
 public:
  static inline const QString kKey = QStringLiteral("persistedData");
  // The largest document read or written (a bigger one would take seconds and gigabytes).
  static constexpr qint64 kMaximumDocumentSize = 256 * 1024 * 1024;
  // A description of what failed, for the log and the user.
  using SaveResult = tl::expected<void, QString>;

  // Makes the settings and document files owner-only at once.
  explicit DocumentStore(std::shared_ptr<QSettings> settings);
  // Waits for a save under way.
  ~DocumentStore();

  // The stored document after migration, or the default document when nothing is stored or
  // the bytes do not decode (logged, reported and copied aside).
  QVDocument load();
  // The bytes the next start reads: the document file, else the older settings copy.
  std::optional<QByteArray> storedBytes() const;

  // Builds, encodes and writes the document now, after any save under way.
  SaveResult save(const std::function<QVDocument()>& build);
  // The same on the store's own thread. Of saves that queue up only the latest runs; `done`
  // is queued to `context`'s thread, and dropped when `context` is gone by then.
  void saveInBackground(std::function<QVDocument()> build, QObject* context, std::function<void(SaveResult)> done);
  void waitForSaves();
  // Builds, encodes and writes the document, and nothing else (the older settings copy
  // stays). Any thread; one write at a time.
  SaveResult writeDocument(const std::function<QVDocument()>& build);
  // Removes the older settings copy once the document file holds the document. Main thread.
  void dropSettingsCopy();

  QSettings& settings() { return *settings_; }
  // Writes the settings to disk and keeps the settings file owner-only.
  SaveResult sync();

  QString documentPath() const { return document_.path(); }
  // Where an unreadable stored document was copied, once it has been.
  std::optional<QString> keptAsidePath() const;

 private:
  SaveResult keepAside();
  void keepUnreadableSettingsAside();
  // The stored bytes, none when nothing is stored, or why what is there cannot be read.
  tl::expected<std::optional<QByteArray>, QString> readStored() const;

  std::shared_ptr<QSettings> settings_;
  DocumentFile document_;
  QThreadPool writer_;
  std::atomic<std::uint64_t> latestBackgroundSave_{0};
  // One write of the document file at a time, whichever thread writes.
  std::mutex writeMutex_;
  // Guards what load() found unreadable and the copy made of it (both threads use them).
  mutable std::mutex asideMutex_;
  std::optional<QByteArray> unreadable_;
  std::optional<QString> keptAside_;
  // Why the stored document must not be replaced, when it exists but could not be read.
  std::optional<QString> unreplaceable_;
};

}  // namespace quorvel
