#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <functional>
#include <optional>

namespace quorvel {

// What an update check found.
struct UpdateItem {
  QString version;
  QString displayVersion;
  std::optional<QUrl> releaseNotesURL;
  bool isInformationOnly = false;

  friend bool operator==(const UpdateItem&, const UpdateItem&) = default;
};

// The software-update layer behind the update manager: an updater that may check, remembers
// its last check and its two automatic settings, and reports each check's outcome through its
// signals (on the main thread). Main thread only.
class SoftwareUpdater : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~SoftwareUpdater() override = default;

  virtual tl::expected<void, QString> start() = 0;
  virtual bool canCheckForUpdates() const = 0;
  virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;
  virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
  virtual bool automaticallyDownloadsUpdates() const = 0;
  virtual void setAutomaticallyDownloadsUpdates(bool enabled) = 0;
  virtual void resetUpdateCycleAfterShortDelay() = 0;
  // A check the user asked for; ends with the signals below.
  virtual void checkForUpdates() = 0;

  // Asked before each check: the channels this updater may take updates from.
  void setAllowedChannels(std::function<QSet<QString>()> allowed) { allowedChannels_ = std::move(allowed); }

 signals:
  void canCheckForUpdatesChanged();
  void lastUpdateCheckDateChanged();
  void validUpdateFound(const quorvel::UpdateItem& item);
  void noUpdateFound();
  void updateCycleFinished(const QString& error);

 protected:
  QSet<QString> allowedChannels() const { return allowedChannels_ ? allowedChannels_() : QSet<QString>{}; }

 private:
  std::function<QSet<QString>()> allowedChannels_;
};

}  // namespace quorvel
