#pragma once

#include "Control/DeviceProfile.h"
#include "Control/HttpClient.h"

#include <QDateTime>
#include <QObject>
#include <QSettings>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// Fetches the device profiles the pattern service publishes with one conditional GET, keeping
// the last good body, its entity tag and the time of the last refresh in the settings. Only a
// body that decodes as profiles is stored; on any failure the stored body is answered instead.
// Downloaded data is only ever decoded as JSON. Main thread.
class PatternLibrarySync : public QObject {
  Q_OBJECT

 public:
  static inline const QString kETagKey = QStringLiteral("com.quorvel.osc-patterns-etag");
  static inline const QString kCacheKey = QStringLiteral("com.quorvel.osc-patterns-cache");
  static inline const QString kLastSyncKey = QStringLiteral("com.quorvel.osc-patterns-last-sync");
  static inline const QString kEndpointPath = QStringLiteral("/functions/v1/device_patterns");

  // `baseAddress` has no trailing slash; the endpoint is it followed by kEndpointPath. An empty
  // address (the default: no service is configured) leaves nothing to refresh.
  PatternLibrarySync(QString baseAddress, std::shared_ptr<HttpClient> http, std::shared_ptr<QSettings> settings,
                     QObject* parent = nullptr);

  const QUrl& endpoint() const { return endpoint_; }
  bool hasServiceAddress() const { return hasServiceAddress_; }

  // Fresh profiles, cached profiles after a failure, or none (not modified, nothing usable, or no
  // service address, which asks nothing and is no failure).
  void fetchRemoteProfiles(std::function<void(std::optional<std::vector<DeviceProfile>>)> done);
  std::optional<std::vector<DeviceProfile>> loadCachedProfiles() const;
  std::optional<QDateTime> lastSyncDate() const;
  void storeLastSyncDate(const QDateTime& date);

 private:
  QUrl endpoint_;
  bool hasServiceAddress_;
  std::shared_ptr<HttpClient> http_;
  std::shared_ptr<QSettings> settings_;
};

}  // namespace quorvel
