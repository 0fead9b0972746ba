#pragma once

#include "UI/Shell/SoftwareUpdater.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSettings>

#include <spdlog/logger.h>

#include <memory>
#include <optional>

namespace quorvel {

enum class UpdateChannel { stable, beta };
QString rawValue(UpdateChannel channel);

// The application's one front to the software-update layer: mirrors whether a check may
// start and when the last one ran, keeps the update found by the latest check, and keeps the
// user's update channel under "updateChannel". Does not start the updater itself. Main thread.
class UpdateManager : public QObject {
  Q_OBJECT

 public:
  static inline const QString kChannelKey = QStringLiteral("updateChannel");

  struct AvailableUpdate {
    QString version;
    QString displayVersion;
    std::optional<QUrl> releaseNotesURL;
    bool isInformationOnly = false;

    friend bool operator==(const AvailableUpdate&, const AvailableUpdate&) = default;
  };

  UpdateManager(std::unique_ptr<SoftwareUpdater> updater, std::shared_ptr<QSettings> settings,
                QObject* parent = nullptr);
  ~UpdateManager() override;

  tl::expected<void, QString> start();
  void checkForUpdates();

  bool canCheckForUpdates() const { return canCheckForUpdates_; }
  const std::optional<QDateTime>& lastUpdateCheckDate() const { return lastUpdateCheckDate_; }
  const std::optional<AvailableUpdate>& availableUpdate() const { return availableUpdate_; }
  bool isCheckingForUpdates() const { return isCheckingForUpdates_; }
  UpdateChannel channel() const { return channel_; }
  void setChannel(UpdateChannel channel);

  bool automaticChecksEnabled() const;
  void setAutomaticChecksEnabled(bool enabled);
  bool automaticDownloadsEnabled() const;
  void setAutomaticDownloadsEnabled(bool enabled);

  // The answer to the updater's question: {"beta"} only when the store holds exactly "beta".
  QSet<QString> allowedChannels() const;

 signals:
  void canCheckForUpdatesChanged();
  void lastUpdateCheckDateChanged();
  void availableUpdateChanged();
  void isCheckingForUpdatesChanged();
  void channelChanged();

 private:
  void setCanCheckForUpdates(bool value);
  void setLastUpdateCheckDate(std::optional<QDateTime> value);
  void setIsCheckingForUpdates(bool value);
  void setAvailableUpdate(std::optional<AvailableUpdate> value);
  void handleUpdateFound(const AvailableUpdate& update);
  void handleNoUpdateFound();
  void handleUpdateCycleFinished();

  std::unique_ptr<SoftwareUpdater> updater_;
  std::shared_ptr<QSettings> settings_;
  std::shared_ptr<spdlog::logger> log_;
  bool canCheckForUpdates_ = false;
  std::optional<QDateTime> lastUpdateCheckDate_;
  std::optional<AvailableUpdate> availableUpdate_;
  bool isCheckingForUpdates_ = false;
  UpdateChannel channel_ = UpdateChannel::stable;
};

}  // namespace quorvel
