/*
 * Counts the users of each speech locale and passes the first reservation and the last release on
 * to the system's asset inventory; uses in between change just the count. Public operations run a
 * private coroutine on the manager's strand, which guards the maps without a lock. Other
 * operations can still run while one awaits the inventory, so a locale changing hands is marked in
 * transitions_ and reserve waits until the mark is gone. A first reservation may start a download,
 * followed by two detached tasks that hold the manager weakly and return to the strand to forget
 * the installation.
 */
#include "SpeechRecognition/LocaleReservationManager.h"

#include "Logging/Logging.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace quorvel {

namespace asio = boost::asio;

namespace {

std::string text(const QString& locale) { return locale.toStdString(); }

// The set gives a sorted, repeatable order: de-DE and en-US become "de-DE, en-US", and an empty
// set gives empty text.
std::string joined(const std::set<QString>& locales) {
  std::string out;
  for (const auto& locale : locales) {
    if (!out.empty()) out += ", ";
    out += locale.toStdString();
  }
  return out;
}

}  // namespace

// The manager has to be owned by a shared_ptr, because onStrand and startInstallation obtain their
// strong and weak references from it.
std::shared_ptr<LocaleReservationManager> LocaleReservationManager::create(
    ActorRuntime& runtime, std::shared_ptr<SpeechAssetInventory> inventory) {
  return std::shared_ptr<LocaleReservationManager>(new LocaleReservationManager(runtime, std::move(inventory)));
}

// The runtime is kept so that installation tasks can be spawned on its executor instead of the
// strand.
LocaleReservationManager::LocaleReservationManager(ActorRuntime& runtime,
                                                   std::shared_ptr<SpeechAssetInventory> inventory)
    : Actor(runtime),
      runtime_(runtime),
      inventory_(std::move(inventory)),
      log_(Logging::logger("LocaleReservationManager")) {}

// Every operation hands onStrand a named awaitable of a member coroutine: g++ 12
// destroys a capturing lambda or braced temporary created inside a co_await twice.
template <typename T>
asio::awaitable<T> LocaleReservationManager::onStrand(asio::awaitable<T> task) {
  // Keeps the manager alive while the operation runs.
  auto self = shared_from_this();
  // The caller is resumed on its own executor, with the task's result or its exception. An
  // awaitable does nothing until it is awaited, so the manager must still be alive when the
  // operation begins.
  co_return co_await asio::co_spawn(strand(), std::move(task), asio::use_awaitable);
}

asio::awaitable<void> LocaleReservationManager::prepare(std::set<QString> needed) {
  auto task = prepareOnStrand(std::move(needed));
  co_await onStrand(std::move(task));
}
asio::awaitable<LocaleReservationManager::ReserveResult> LocaleReservationManager::reserve(QString locale) {
  auto task = reserveOnStrand(std::move(locale));
  co_return co_await onStrand(std::move(task));
}
asio::awaitable<void> LocaleReservationManager::release(QString locale) {
  auto task = releaseOnStrand(std::move(locale));
  co_await onStrand(std::move(task));
}
asio::awaitable<LocaleAssetStatus> LocaleReservationManager::assetStatus(QString locale) {
  auto task = assetStatusOnStrand(std::move(locale));
  co_return co_await onStrand(std::move(task));
}
asio::awaitable<std::vector<LocaleAssetStatus>> LocaleReservationManager::supportedLocaleStatuses() {
  auto task = statusesOnStrand(false);
  co_return co_await onStrand(std::move(task));
}
asio::awaitable<std::vector<LocaleAssetStatus>> LocaleReservationManager::reservedLocaleStatuses() {
  auto task = statusesOnStrand(true);
  co_return co_await onStrand(std::move(task));
}
asio::awaitable<std::optional<int>> LocaleReservationManager::reservationCount(QString locale) {
  auto task = reservationCountOnStrand(std::move(locale));
  co_return co_await onStrand(std::move(task));
}
asio::awaitable<std::vector<QString>> LocaleReservationManager::installingLocales() {
  auto task = installingLocalesOnStrand();
  co_return co_await onStrand(std::move(task));
}
asio::awaitable<void> LocaleReservationManager::cancelInstallation(QString locale) {
  auto task = cancelInstallationTask(std::move(locale));
  co_await onStrand(std::move(task));
}

// Nothing means the locale has no entry. Entries are erased on the last release, so a stored count
// is at least 1.
asio::awaitable<std::optional<int>> LocaleReservationManager::reservationCountOnStrand(QString locale) {
  const auto it = reservations_.find(locale);
  if (it == reservations_.end()) co_return std::nullopt;
  co_return it->second;
}

asio::awaitable<std::vector<QString>> LocaleReservationManager::installingLocalesOnStrand() {
  std::vector<QString> locales;
  for (const auto& [locale, installation] : installations_) locales.push_back(locale);
  co_return locales;
}

// Wraps the plain function in a coroutine, since onStrand takes an awaitable.
asio::awaitable<void> LocaleReservationManager::cancelInstallationTask(QString locale) {
  cancelInstallationOnStrand(locale);
  co_return;
}

// Marks the locale as changing hands. The timer never expires by itself, so waiters sleep until
// endTransition cancels it. An existing mark would be replaced and its waiters left without a
// wake-up, so begin only when the locale has none.
void LocaleReservationManager::beginTransition(const QString& locale) {
  transitions_[locale] = std::make_shared<asio::steady_timer>(strand(), asio::steady_timer::time_point::max());
}

void LocaleReservationManager::endTransition(const QString& locale) {
  const auto it = transitions_.find(locale);
  if (it == transitions_.end()) return;
  // Cancelling wakes all waiters at once. They hold their own reference to the timer, so erasing
  // the entry does not pull it from under them.
  it->second->cancel();
  transitions_.erase(it);
}

// Gives back system reservations that are neither needed nor in use here, such as those left from
// an earlier configuration. It reserves nothing for the needed locales.
asio::awaitable<void> LocaleReservationManager::prepareOnStrand(std::set<QString> needed) {
  log_->info("Preparing for configuration with needed locales: {}", joined(needed));
  const auto reservedList = co_await inventory_->reservedLocales();
  const std::set<QString> reserved(reservedList.begin(), reservedList.end());
  log_->debug("System has {} reserved locales: {}", reserved.size(), joined(reserved));
  std::set<QString> unneeded;
  for (const auto& locale : reserved) {
    if (needed.count(locale) != 0) continue;
    // A locale that a running recognition still counts, or that is changing hands, stays.
    if (reservations_.count(locale) != 0 || transitions_.count(locale) != 0) {
      log_->info("Keeping locale still in use: {}", text(locale));
      continue;
    }
    unneeded.insert(locale);
  }
  if (unneeded.empty()) {
    log_->debug("No unnecessary locales to release");
  } else {
    log_->info("Releasing {} unnecessary locales: {}", unneeded.size(), joined(unneeded));
    for (const auto& locale : unneeded) {
      if (reservations_.count(locale) != 0 || transitions_.count(locale) != 0) continue;  // taken meanwhile
      // The mark makes a reserve that arrives during the system call wait; otherwise the release
      // still under way could undo the new reservation.
      beginTransition(locale);
      co_await inventory_->release(locale);
      endTransition(locale);
      log_->debug("Released unused locale: {}", text(locale));
    }
  }
  log_->info("System supports up to {} concurrent locale reservations", inventory_->maximumReservedLocales());
}

// Joins an existing reservation or makes the first one. If B asks while A's first reservation is
// pending, B waits, then finds the count at 1 and raises it to 2. If A failed, B finds neither
// count nor mark and makes the first attempt itself. With several waiters, one does so and the
// others wait again on its mark.
asio::awaitable<LocaleReservationManager::ReserveResult> LocaleReservationManager::reserveOnStrand(QString locale) {
  for (;;) {
    if (const auto it = reservations_.find(locale); it != reservations_.end()) {
      const int count = it->second;
      log_->debug("Incrementing reference count for locale: {} from {} to {}", text(locale), count, count + 1);
      it->second = count + 1;
      log_->info("Locale {} now has {} active reservation(s)", text(locale), count + 1);
      co_return ReserveResult{};
    }
    const auto pending = transitions_.find(locale);
    if (pending == transitions_.end()) break;
    // Another first reservation or last release of this locale is under way: wait, then count again.
    auto timer = pending->second;
    boost::system::error_code ignored;
    // The wait ends by cancellation, which would be thrown as an exception without redirect_error.
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  // No co_await lies between the lookups above and this mark, so two callers cannot both become
  // the first.
  beginTransition(locale);
  auto result = co_await firstReservation(locale);
  // Runs for a returned error too, so that waiters are not left asleep after a failed attempt.
  endTransition(locale);
  co_return result;
}

// Must run with the locale's transition mark set. The locale is a reference into the awaiting
// caller's frame, so await this directly and do not detach it. The count is written only on
// success, which leaves a failed locale free for another attempt.
asio::awaitable<LocaleReservationManager::ReserveResult> LocaleReservationManager::firstReservation(
    const QString& locale) {
  log_->info("First reservation for locale: {}", text(locale));
  const auto reserved = co_await inventory_->reservedLocales();
  // The system may already hold the locale although nothing is counted here; then it is just
  // counted, with no installation request.
  if (std::find(reserved.begin(), reserved.end(), locale) != reserved.end()) {
    log_->debug("Locale already reserved by system: {}", text(locale));
    reservations_[locale] = 1;
    log_->info("Locale {} now has {} active reservation(s)", text(locale), 1);
    co_return ReserveResult{};
  }
  log_->debug("Reserving locale with system (will fetch assets if needed): {}", text(locale));
  // The status is used for the log alone. Even an unsupported locale goes on, and the installation
  // request or the reservation reports the error.
  const auto status = co_await inventory_->status(locale);
  if (!status) {
    log_->debug("Local asset unknown for: {}", text(locale));
  } else {
    switch (*status) {
      case SpeechAssetStatus::unsupported: log_->error("Local asset not supported for: {}", text(locale)); break;
      case SpeechAssetStatus::supported: log_->debug("Local asset supported for: {}", text(locale)); break;
      case SpeechAssetStatus::downloading: log_->debug("Local asset downloading for: {}", text(locale)); break;
      case SpeechAssetStatus::installed: log_->debug("Local asset installed for: {}", text(locale)); break;
    }
  }
  // Success can carry an empty request, which means there is nothing to install.
  auto request = co_await inventory_->assetInstallationRequest(locale);
  if (!request) co_return tl::unexpected(request.error());
  if (*request) {
    log_->info("Assets need installation for locale: {}", text(locale));
    // The download is not awaited, so a successful reserve does not mean that the assets are
    // installed yet.
    startInstallation(locale, *request);
  } else {
    log_->debug("No installation needed for locale: {}", text(locale));
  }
  auto reservation = co_await inventory_->reserve(locale);
  if (!reservation) co_return tl::unexpected(reservation.error());
  log_->debug("Locale reserved successfully: {}", text(locale));
  reservations_[locale] = 1;
  log_->info("Locale {} now has {} active reservation(s)", text(locale), 1);
  co_return ReserveResult{};
}

// Records the installation and starts its two tasks. Both get copies of what they need because
// they may outlive this call and the manager, which they do not keep alive while they wait.
void LocaleReservationManager::startInstallation(const QString& locale,
                                                 std::shared_ptr<SpeechAssetInstallationRequest> request) {
  // Atomic because it is set on the strand and read by the progress task, which runs outside it.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  installations_[locale] = Installation{request, cancelled};
  std::weak_ptr<LocaleReservationManager> weak = weak_from_this();
  auto log = log_;

  // Download: off the manager's strand; comes back only to forget the installation.
  auto download = downloadTask(weak, log, locale, request);
  asio::co_spawn(runtime_.executor(), std::move(download), asio::detached);
  // Progress: polls the request every 0.5 s until it is finished or cancelled.
  auto progress = progressTask(weak, log, locale, request, cancelled);
  asio::co_spawn(runtime_.executor(), std::move(progress), asio::detached);
}

// Takes its arguments by value since it is detached; its reference keeps the request alive for the
// whole download.
asio::awaitable<void> LocaleReservationManager::downloadTask(std::weak_ptr<LocaleReservationManager> weak,
                                                             std::shared_ptr<spdlog::logger> log, QString locale,
                                                             std::shared_ptr<SpeechAssetInstallationRequest> request) {
  const auto done = co_await request->downloadAndInstall();
  // If the manager has gone, no map is left to update and the task ends without a log entry.
  auto self = weak.lock();
  if (!self) co_return;
  if (done) {
    log->info("Download and install completed for locale: {}", text(locale));
  } else {
    log->error("Failed to download/install assets for {}: {}", text(locale), done.error().description().toStdString());
  }
  // Success and failure both remove the entry. This also sets the cancelled flag, which stops the
  // progress polling after a failed download.
  co_await self->cancelInstallation(locale);
}

// A fraction of 0.42 is logged as 42.000000%; nothing is logged while it is still 0.
asio::awaitable<void> LocaleReservationManager::progressTask(std::weak_ptr<LocaleReservationManager> weak,
                                                             std::shared_ptr<spdlog::logger> log, QString locale,
                                                             std::shared_ptr<SpeechAssetInstallationRequest> request,
                                                             std::shared_ptr<std::atomic<bool>> cancelled) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (!request->isFinished() && !cancelled->load()) {
    const double fraction = request->fractionCompleted();
    if (fraction > 0 && !weak.expired()) {
      log->info("Installation progress for {}: {:f}%", text(locale), fraction * 100.0);
    }
    timer.expires_after(std::chrono::milliseconds(500));
    boost::system::error_code ignored;
    // Cancelling does not interrupt this wait, so the flag can take up to about half a second to
    // be noticed.
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  // Whoever set the flag has already removed the entry, so nothing remains to be logged or
  // forgotten.
  if (cancelled->load()) co_return;
  auto self = weak.lock();
  if (!self) co_return;
  log->info("Installation completed for locale: {}", text(locale));
  co_await self->cancelInstallation(locale);
}

// Forgets the installation and ends its progress reports; the download itself goes on, as
// downloadTask holds its own reference to the request. A missing entry is normal: the download and
// progress tasks both come here when done, and the second may find nothing.
void LocaleReservationManager::cancelInstallationOnStrand(const QString& locale) {
  const auto it = installations_.find(locale);
  if (it == installations_.end()) return;
  it->second.progressCancelled->store(true);
  installations_.erase(it);
}

// Undoes one successful reserve. A count of 3 drops to 2 without a system call; at 1 the locale
// goes back to the system. A release with no matching reservation is logged and changes nothing.
asio::awaitable<void> LocaleReservationManager::releaseOnStrand(QString locale) {
  const auto it = reservations_.find(locale);
  if (it == reservations_.end() || it->second <= 0) {
    log_->error("Attempted to release locale with no active reservations: {}", text(locale));
    co_return;
  }
  const int count = it->second;
  if (count > 1) {
    log_->debug("Decrementing reference count for locale: {} from {} to {}", text(locale), count, count - 1);
    it->second = count - 1;
    log_->info("Locale {} now has {} active reservation(s)", text(locale), count - 1);
    co_return;
  }
  log_->info("Last release for locale: {}", text(locale));
  // From here to the mark below there is no co_await, so no reserve can see the locale without
  // both its count and its mark and start a reservation that overlaps this release.
  reservations_.erase(it);
  cancelInstallationOnStrand(locale);
  log_->debug("Releasing locale from system: {}", text(locale));
  beginTransition(locale);
  // A reserve arriving now waits for the mark to go and then makes a new first reservation with
  // the system.
  co_await inventory_->release(locale);
  endTransition(locale);
  log_->debug("Locale released successfully: {}", text(locale));
  log_->info("Locale {} now has {} active reservation(s)", text(locale), 0);
}

// Count and installing flag are read after the first await and the status after the second, so the
// record may combine slightly different moments.
asio::awaitable<LocaleAssetStatus> LocaleReservationManager::assetStatusOnStrand(QString locale) {
  const auto reserved = co_await inventory_->reservedLocales();
  const bool isReserved = std::find(reserved.begin(), reserved.end(), locale) != reserved.end();
  const auto count = reservations_.find(locale);
  const int reservationCount = count == reservations_.end() ? 0 : count->second;
  const bool isInstalling = installations_.count(locale) != 0;
  std::optional<SpeechAssetStatus> status;
  // The status is asked for reserved locales only; for others it stays empty and is reported as
  // unknown.
  if (isReserved) status = co_await inventory_->status(locale);
  co_return LocaleAssetStatus::make(locale, isReserved, reservationCount, isInstalling, status);
}

asio::awaitable<std::vector<LocaleAssetStatus>> LocaleReservationManager::statusesOnStrand(bool reservedOnly) {
  // Two statements: g++ 12 miscompiles co_await inside a conditional expression.
  std::vector<QString> locales;
  if (reservedOnly) {
    locales = co_await inventory_->reservedLocales();
  } else {
    locales = co_await inventory_->supportedLocales();
  }
  std::vector<LocaleAssetStatus> statuses;
  // Already on the strand, so the inner coroutine is awaited directly. Locales are handled one
  // after another, in the inventory's order, and the reserved list is fetched again for each.
  for (const auto& locale : locales) statuses.push_back(co_await assetStatusOnStrand(locale));
  co_return statuses;
}

}  // namespace quorvel
