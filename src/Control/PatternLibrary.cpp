/*
 * Keeps the OSC device profiles and the history of used addresses, and ranks both as suggestions
 * for typed text. Construction loads the bundled profiles and the saved history at once, then
 * leaves the remote refresh to the event loop. A refresh that brings profiles is merged over the
 * bundled set to replace deviceProfiles_, which suggestions() and patternDefinition() search.
 * recordUsage() updates the history in memory, announces it and writes it back to the settings.
 */
#include "Control/PatternLibrary.h"

#include "Logging/Logging.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <map>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one. It makes the
// embedded files available even when the resources are linked in from a static library.
static void initControlResources() { Q_INIT_RESOURCE(Control); }

namespace quorvel {
namespace {

const auto& patternLibraryLogger() {
  static const auto instance = Logging::logger("Pattern Library");
  return instance;
}

constexpr qint64 kMaxProfileFileSize = 4 * 1024 * 1024;

bool matches(const QString& candidate, const QString& text) {
  return text.isEmpty() || candidate.contains(text, Qt::CaseInsensitive);
}

// Makes placeholder names irrelevant to a comparison: "/ch/{n}/level" and "/ch/{channel}/level"
// both become "/ch/{}/level". An address that is already written with "{}" stays as it is.
QString normalizedPlaceholders(const QString& address) {
  static const QRegularExpression braced(QStringLiteral("\\{[^}]+\\}"));
  QString result = address;
  return result.replace(braced, QStringLiteral("{}"));
}

}  // namespace

QString rawValue(PatternLibrary::Suggestion::Source source) {
  return source == PatternLibrary::Suggestion::Source::history ? QStringLiteral("history")
                                                               : QStringLiteral("deviceProfile");
}

// The inverse of rawValue(). The match is exact and case-sensitive, and any other string gives
// nullopt.
std::optional<PatternLibrary::Suggestion::Source> suggestionSource(const QString& raw) {
  if (raw == QLatin1String("history")) return PatternLibrary::Suggestion::Source::history;
  if (raw == QLatin1String("deviceProfile")) return PatternLibrary::Suggestion::Source::deviceProfile;
  return std::nullopt;
}

PatternLibrary::PatternLibrary(std::shared_ptr<QSettings> settings, std::unique_ptr<PatternLibrarySync> sync,
                               QString bundledProfilesPath, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), remoteSync_(std::move(sync)) {
  // Has to come before loading, since the default profile path points into the embedded resources.
  initControlResources();
  loadBuiltInProfiles(bundledProfilesPath);
  restoreAddressHistory();
  // Waiting for the event loop gives the creator time to connect to remoteSyncFinished, which may
  // be emitted synchronously. With `this` as context, the call is dropped if the library is
  // destroyed first.
  QTimer::singleShot(0, this, [this] { syncRemoteProfilesIfNeeded(); });
}

PatternLibrary::~PatternLibrary() = default;

void PatternLibrary::loadBuiltInProfiles(const QString& path) {
  QFile file(path);
  if (path.isEmpty() || !file.exists()) {
    patternLibraryLogger()->debug("No bundled OSC device profiles found");
    return;
  }
  // The size is checked before readAll(), so an oversized file is never read into memory; exactly
  // 4 MiB still passes.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxProfileFileSize) {
    patternLibraryLogger()->error("Failed to load bundled device profiles: {}", file.errorString().toStdString());
    return;
  }
  auto profiles = DeviceProfileFormat::decodeProfiles(file.readAll());
  if (!profiles) {
    patternLibraryLogger()->error("Failed to load bundled device profiles: {}", profiles.error().description().toStdString());
    return;
  }
  // Copied before the move below empties `profiles`. bundledProfiles_ stays as loaded and serves
  // as the base of each merge, while deviceProfiles_ is replaced by the merged list.
  bundledProfiles_ = *profiles;
  deviceProfiles_ = std::move(*profiles);
  patternLibraryLogger()->info("Loaded {} bundled device profiles", deviceProfiles_.size());
  emit deviceProfilesChanged();
}

void PatternLibrary::restoreAddressHistory() {
  const QVariant stored = settings_->value(kHistoryKey);
  if (!stored.isValid()) return;
  auto history = DeviceProfileFormat::decodeHistory(stored.toByteArray());
  if (!history) {
    patternLibraryLogger()->error("Failed to load address history: {}", history.error().description().toStdString());
    return;
  }
  addressHistory_ = std::move(*history);
  patternLibraryLogger()->debug("Loaded {} address history entries", addressHistory_.size());
  emit addressHistoryChanged();
}

void PatternLibrary::saveAddressHistory() {
  settings_->setValue(kHistoryKey, DeviceProfileFormat::encodeHistory(addressHistory_));
}

// Without a destination the use still counts and renews the date, but links the address to no
// destination. Directly connected slots see the new history before it is written to the settings.
void PatternLibrary::recordUsage(const QString& address, const std::optional<QUuid>& destinationID) {
  auto it = addressHistory_.find(address);
  if (it != addressHistory_.end()) {
    it->frequency += 1;
    it->lastUsed = QDateTime::currentDateTimeUtc();
    if (destinationID) it->destinationIDs.insert(*destinationID);
  } else {
    addressHistory_.insert(address, AddressUsage::firstUse(address, destinationID));
  }
  emit addressHistoryChanged();
  saveAddressHistory();
}

std::vector<PatternLibrary::Suggestion> PatternLibrary::suggestions(const QString& text,
                                                                    const std::optional<QUuid>& destinationID,
                                                                    const std::optional<QString>& deviceProfile,
                                                                    int limit) const {
  std::vector<Suggestion> candidates;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (auto it = addressHistory_.constBegin(); it != addressHistory_.constEnd(); ++it) {
    if (!matches(it.key(), text)) continue;
    const AddressUsage& usage = it.value();
    // Frequency gives up to 0.6, reached at ten uses; recency up to 0.3, falling evenly to zero
    // over 604800 seconds (seven days); a known destination adds 0.1. Five uses, the last 3.5 days
    // ago, with the destination known, score 0.3 + 0.15 + 0.1 = 0.55.
    const double frequency = std::min(1.0, double(usage.frequency) / 10.0) * 0.6;
    const double elapsed = double(usage.lastUsed.msecsTo(now)) / 1000.0;
    const double recency = std::max(0.0, 1.0 - elapsed / 604800.0) * 0.3;
    const double destination = destinationID && usage.destinationIDs.contains(*destinationID) ? 0.1 : 0.0;
    candidates.push_back({it.key(), std::nullopt, Suggestion::Source::history, frequency + recency + destination});
  }
  for (const auto& profile : deviceProfiles_) {
    // The device filter narrows only the profile patterns; history entries carry no device and are
    // offered whatever the filter is.
    if (deviceProfile && profile.device != *deviceProfile) continue;
    for (const auto& pattern : profile.patterns) {
      // An address already in the history is skipped here so that it is not suggested twice. The
      // fixed 0.1 lets an address used once over a week ago (0.06) fall below the profile
      // patterns, unless its destination matches.
      if (!matches(pattern.address, text) || addressHistory_.contains(pattern.address)) continue;
      candidates.push_back({pattern.address, pattern.description, Suggestion::Source::deviceProfile, 0.1});
    }
  }
  // Stable, so that profile patterns, which all score 0.1, keep the order of their profiles. Equal
  // history entries follow the hash's iteration order, which is not defined.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Suggestion& a, const Suggestion& b) { return a.score > b.score; });
  // A negative limit would turn into a huge unsigned value in the comparison below; as zero it
  // gives an empty result.
  if (limit < 0) limit = 0;
  if (candidates.size() > std::size_t(limit)) candidates.resize(std::size_t(limit));
  return candidates;
}

// The first match in profile order wins. Only placeholders are equalised, so a concrete
// "/ch/5/level" does not find "/ch/{n}/level".
std::optional<PatternDefinition> PatternLibrary::patternDefinition(const QString& address) const {
  const QString wanted = normalizedPlaceholders(address);
  for (const auto& profile : deviceProfiles_)
    for (const auto& pattern : profile.patterns)
      if (normalizedPlaceholders(pattern.address) == wanted) return pattern;
  return std::nullopt;
}

void PatternLibrary::mergeRemoteProfiles(const std::vector<DeviceProfile>& remote) {
  std::map<QString, DeviceProfile> merged;  // ordered by code units, the same as by scalar values here
  // Starts from the bundled profiles rather than the current list, so a device known only from an
  // earlier merge disappears when `remote` no longer has it. Normalizing the key lets composed and
  // decomposed spellings of an accented device name meet in one entry.
  for (const auto& profile : bundledProfiles_) merged.insert_or_assign(profile.device.normalized(QString::NormalizationForm_C), profile);
  for (const auto& profile : remote) {
    const QString key = profile.device.normalized(QString::NormalizationForm_C);
    auto it = merged.find(key);
    // A remote profile replaces an entry only with a strictly later date; on equal dates the one
    // already there stays.
    if (it == merged.end()) merged.emplace(key, profile);
    else if (profile.updated > it->second.updated) it->second = profile;
  }
  std::vector<DeviceProfile> list;
  for (auto& [key, profile] : merged) list.push_back(std::move(profile));
  // The comparison includes order, and the merged list is sorted by device key, so a mere change
  // of order also emits the signal.
  const bool changed = list != deviceProfiles_;
  deviceProfiles_ = std::move(list);
  patternLibraryLogger()->info("Merged profiles: {} devices", deviceProfiles_.size());
  if (changed) emit deviceProfilesChanged();
}

void PatternLibrary::syncRemoteProfilesIfNeeded() {
  if (!remoteSync_) {
    emit remoteSyncFinished();
    return;
  }
  if (auto last = remoteSync_->lastSyncDate()) {
    const qint64 elapsed = last->secsTo(QDateTime::currentDateTimeUtc());
    if (elapsed < kRefreshIntervalSeconds) {
      patternLibraryLogger()->debug("Skipping remote sync — last sync {}s ago", elapsed);
      emit remoteSyncFinished();
      return;
    }
  }
  // The answer may come after the library is destroyed; the guarded pointer then turns the
  // callback into a no-op.
  QPointer<PatternLibrary> self(this);
  remoteSync_->fetchRemoteProfiles([self](std::optional<std::vector<DeviceProfile>> profiles) {
    if (!self) return;
    // No value means there is nothing to merge and the current profiles stay. An empty list is
    // different: it is merged and leaves just the bundled profiles.
    if (profiles) self->mergeRemoteProfiles(*profiles);
    emit self->remoteSyncFinished();
  });
}

}  // namespace quorvel

#include "moc_PatternLibrary.cpp"
