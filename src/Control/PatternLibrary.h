#pragma once

#include "Control/DeviceProfile.h"
#include "Control/PatternLibrarySync.h"

#include <QHash>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// Device profiles (built in, refreshed from the pattern service at most once a day) and the
// history of picked OSC addresses, which together rank address suggestions. Main thread.
class PatternLibrary : public QObject {
  Q_OBJECT

 public:
  static inline const QString kHistoryKey = QStringLiteral("com.quorvel.osc-address-history");
  static inline const QString kBundledProfilesPath = QStringLiteral(":/control/OSCDeviceProfiles.json");
  static constexpr qint64 kRefreshIntervalSeconds = 86400;

  struct Suggestion {
    enum class Source { history, deviceProfile };
    QString address;
    std::optional<QString> description;
    Source source = Source::history;
    double score = 0;
    friend bool operator==(const Suggestion&, const Suggestion&) = default;
  };

  // Loads the built-in profiles and the history at once, then refreshes from `sync` (if given)
  // on the next turn of the event loop when the last refresh is a day old or more.
  PatternLibrary(std::shared_ptr<QSettings> settings, std::unique_ptr<PatternLibrarySync> sync,
                 QString bundledProfilesPath = kBundledProfilesPath, QObject* parent = nullptr);
  ~PatternLibrary() override;

  const std::vector<DeviceProfile>& deviceProfiles() const { return deviceProfiles_; }
  const std::vector<DeviceProfile>& bundledProfiles() const { return bundledProfiles_; }
  const QHash<QString, AddressUsage>& addressHistory() const { return addressHistory_; }

  void recordUsage(const QString& address, const std::optional<QUuid>& destinationID);
  std::vector<Suggestion> suggestions(const QString& text, const std::optional<QUuid>& destinationID,
                                      const std::optional<QString>& deviceProfile, int limit) const;
  std::optional<PatternDefinition> patternDefinition(const QString& address) const;

  // Built-in profiles first, then each remote profile of a new device or with a later date.
  void mergeRemoteProfiles(const std::vector<DeviceProfile>& remote);

 signals:
  void deviceProfilesChanged();
  void addressHistoryChanged();
  // The start-up refresh has finished (or was not due).
  void remoteSyncFinished();

 private:
  void loadBuiltInProfiles(const QString& path);
  void restoreAddressHistory();
  void saveAddressHistory();
  void syncRemoteProfilesIfNeeded();

  std::shared_ptr<QSettings> settings_;
  std::unique_ptr<PatternLibrarySync> remoteSync_;
  std::vector<DeviceProfile> deviceProfiles_;
  std::vector<DeviceProfile> bundledProfiles_;
  QHash<QString, AddressUsage> addressHistory_;
};

QString rawValue(PatternLibrary::Suggestion::Source source);
std::optional<PatternLibrary::Suggestion::Source> suggestionSource(const QString& raw);

}  // namespace quorvel
