#pragma once

#include "UI/Shell/SoftwareUpdater.h"

#include <QSettings>

#include <memory>

namespace quorvel {

// The updater this build ships with: no update feed is configured, so it never checks,
// downloads or runs anything; it only keeps its two automatic settings in the user store.
class LocalSoftwareUpdater : public SoftwareUpdater {
  Q_OBJECT

 public:
  static inline const QString kAutomaticChecksKey = QStringLiteral("updaterAutomaticallyChecks");
  static inline const QString kAutomaticDownloadsKey = QStringLiteral("updaterAutomaticallyDownloads");

  explicit LocalSoftwareUpdater(std::shared_ptr<QSettings> settings, QObject* parent = nullptr);

  tl::expected<void, QString> start() override;
  bool canCheckForUpdates() const override;
  std::optional<QDateTime> lastUpdateCheckDate() const override { return std::nullopt; }
  bool automaticallyChecksForUpdates() const override;
  void setAutomaticallyChecksForUpdates(bool enabled) override;
  bool automaticallyDownloadsUpdates() const override;
  void setAutomaticallyDownloadsUpdates(bool enabled) override;
  void resetUpdateCycleAfterShortDelay() override {}
  void checkForUpdates() override;

 private:
  std::shared_ptr<QSettings> settings_;
};

}  // namespace quorvel
