/*
 * Answers asset questions from the model catalog and keeps reservations in a set guarded by a
 * mutex. The two are independent: reserving a locale does not check that its model is installed.
 */
#include "Platform/Speech/ModelAssetInventory.h"

namespace quorvel {

ModelAssetInventory::ModelAssetInventory(SpeechModelCatalog catalog) : catalog_(std::move(catalog)) {}

boost::asio::awaitable<std::vector<QString>> ModelAssetInventory::reservedLocales() {
  // No coroutine here suspends while holding the lock, so it is released on the thread that took
  // it. Keep co_await out of these bodies.
  std::lock_guard lock(mutex_);
  co_return std::vector<QString>(reserved_.begin(), reserved_.end());
}

boost::asio::awaitable<tl::expected<void, SpeechAssetInventoryError>> ModelAssetInventory::reserve(QString locale) {
  std::lock_guard lock(mutex_);
  // A locale already held passes even when the set is full: with 10 reserved, reserving one of
  // them again succeeds and an eleventh is refused.
  if (reserved_.count(locale) == 0 && static_cast<int>(reserved_.size()) >= kMaximumReservedLocales) {
    co_return tl::unexpected(SpeechAssetInventoryError{SpeechAssetInventoryError::Kind::reservationLimit,
                                                       QStringLiteral("at most %1").arg(kMaximumReservedLocales)});
  }
  reserved_.insert(locale);
  co_return tl::expected<void, SpeechAssetInventoryError>{};
}

boost::asio::awaitable<void> ModelAssetInventory::release(QString locale) {
  std::lock_guard lock(mutex_);
  // Reservations are not counted: one release undoes repeated reserves, and an unknown locale is
  // ignored.
  reserved_.erase(locale);
  co_return;
}

boost::asio::awaitable<std::optional<SpeechAssetStatus>> ModelAssetInventory::status(QString locale) {
  co_return catalog_.isInstalled(locale) ? SpeechAssetStatus::installed : SpeechAssetStatus::unsupported;
}

boost::asio::awaitable<tl::expected<std::shared_ptr<SpeechAssetInstallationRequest>, SpeechAssetInventoryError>>
ModelAssetInventory::assetInstallationRequest(QString locale) {
  // The null pointer is the success value for assets that are ready.
  if (catalog_.isInstalled(locale)) co_return std::shared_ptr<SpeechAssetInstallationRequest>();
  co_return tl::unexpected(SpeechAssetInventoryError{SpeechAssetInventoryError::Kind::notInstalled, locale});
}

boost::asio::awaitable<std::vector<QString>> ModelAssetInventory::supportedLocales() {
  co_return catalog_.supportedLocales();
}

}  // namespace quorvel
