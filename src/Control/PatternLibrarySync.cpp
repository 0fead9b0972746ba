/*
 * Fetches device profiles over HTTP and keeps the last good answer, its entity tag and the time of
 * the sync in the settings. fetchRemoteProfiles() reports through `done`: fresh profiles after a
 * 200, the cached ones after a failure, and nullopt when there is nothing to hand over. Only a
 * decoded 200 or a 304 moves the sync date, which PatternLibrary reads through lastSyncDate() to
 * decide whether a fetch is due.
 */
#include "Control/PatternLibrarySync.h"

#include "Logging/Logging.h"

#include <QPointer>

namespace quorvel {
namespace {

const auto& patternSyncLogger() {
  static const auto instance = Logging::logger("Pattern Sync");
  return instance;
}

}  // namespace

PatternLibrarySync::PatternLibrarySync(QString baseAddress, std::shared_ptr<HttpClient> http,
                                       std::shared_ptr<QSettings> settings, QObject* parent)
    : QObject(parent),
      endpoint_(QUrl(baseAddress + kEndpointPath)),
      hasServiceAddress_(!baseAddress.trimmed().isEmpty()),
      http_(std::move(http)),
      settings_(std::move(settings)) {}

// `done` may run before this method returns, namely when there is no service address or the
// endpoint is invalid, so callers must be ready for it at once.
void PatternLibrarySync::fetchRemoteProfiles(std::function<void(std::optional<std::vector<DeviceProfile>>)> done) {
  if (!hasServiceAddress_) {
    patternSyncLogger()->debug("No device-pattern service address set; nothing to refresh");
    done(std::nullopt);
    return;
  }
  HttpRequest request;
  request.url = endpoint_;
  request.method = "GET";
  request.timeout = std::chrono::seconds(60);
  request.headers.append(std::pair<QByteArray, QByteArray>("Accept", "application/json"));
  const QVariant etag = settings_->value(kETagKey);
  // A missing setting has neither type, so the request then goes out without If-None-Match and
  // asks for the full content.
  if (etag.typeId() == QMetaType::QString || etag.typeId() == QMetaType::QByteArray) {
    const QByteArray value = etag.toString().toUtf8();
    // A stored tag goes out unchanged unless it could split the header.
    if (!value.contains('\r') && !value.contains('\n')) request.headers.append(std::pair<QByteArray, QByteArray>("If-None-Match", value));
  }
  // A set but unusable address falls back to the cache without sending anything, whereas a blank
  // address gives nullopt.
  if (!endpoint_.isValid() || !(endpoint_.scheme() == "https" || endpoint_.scheme() == "http")) {
    patternSyncLogger()->error("Pattern sync failed: {}", "invalid endpoint");
    done(loadCachedProfiles());
    return;
  }
  QPointer<PatternLibrarySync> self(this);
  http_->send(request, [self, done = std::move(done)](tl::expected<HttpResponse, HttpError> answer) {
    // Once the object is gone its settings cannot be reached, so not even the cache is tried; the
    // caller still gets its answer.
    if (!self) {
      done(std::nullopt);
      return;
    }
    if (!answer) {
      patternSyncLogger()->error("Pattern sync failed: {}", answer.error().description().toStdString());
      done(self->loadCachedProfiles());
      return;
    }
    const HttpResponse& response = *answer;
    if (response.status == 200) {
      // Decoded before anything is stored, so a broken body leaves the earlier cache, tag and date
      // untouched.
      auto profiles = DeviceProfileFormat::decodeProfiles(response.body);
      if (!profiles) {
        patternSyncLogger()->error("Pattern sync failed: {}", profiles.error().description().toStdString());
        done(self->loadCachedProfiles());
        return;
      }
      patternSyncLogger()->info("Synced {} remote device profiles", profiles->size());
      // The raw body is stored rather than the decoded profiles; loadCachedProfiles() runs it
      // through the same decoder.
      self->settings_->setValue(kCacheKey, response.body);
      if (auto tag = response.header("etag")) self->settings_->setValue(kETagKey, QString::fromUtf8(*tag));
      self->storeLastSyncDate(QDateTime::currentDateTimeUtc());
      done(std::move(*profiles));
      return;
    }
    if (response.status == 304) {
      patternSyncLogger()->debug("Patterns not modified (304)");
      self->storeLastSyncDate(QDateTime::currentDateTimeUtc());
      done(std::nullopt);
      return;
    }
    patternSyncLogger()->error("Pattern sync returned {}", response.status);
    // Any other status counts as a failure. The sync date is not renewed, so the next
    // PatternLibrary to start will ask again.
    done(self->loadCachedProfiles());
  });
}

// A missing or undecodable cache gives nullopt, which the library treats as no change.
std::optional<std::vector<DeviceProfile>> PatternLibrarySync::loadCachedProfiles() const {
  const QVariant stored = settings_->value(kCacheKey);
  if (!stored.isValid()) return std::nullopt;
  auto profiles = DeviceProfileFormat::decodeProfiles(stored.toByteArray());
  if (!profiles) {
    patternSyncLogger()->error("Failed to decode cached profiles: {}", profiles.error().description().toStdString());
    return std::nullopt;
  }
  patternSyncLogger()->debug("Loaded {} cached remote profiles", profiles->size());
  return std::move(*profiles);
}

std::optional<QDateTime> PatternLibrarySync::lastSyncDate() const {
  bool ok = false;
  const double seconds = settings_->value(kLastSyncKey).toDouble(&ok);
  // A missing, non-numeric, zero or negative value means never synced, which makes a fetch due.
  // Writing the test as !(seconds > 0) also rejects NaN, which `seconds <= 0` would let through.
  if (!ok || !(seconds > 0)) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

void PatternLibrarySync::storeLastSyncDate(const QDateTime& date) {
  // Stored as seconds with a fraction, the unit lastSyncDate() expects: 1700000000500 ms is saved
  // as 1700000000.5. Both methods must change together.
  settings_->setValue(kLastSyncKey, double(date.toMSecsSinceEpoch()) / 1000.0);
}

}  // namespace quorvel

#include "moc_PatternLibrarySync.cpp"
