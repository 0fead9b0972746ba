#pragma once

#include "CommonHelpers/Actor.h"
#include "Platform/Speech/SpeechAssetInventory.h"
#include "SpeechRecognition/LocaleAssetStatus.h"

#include <boost/asio/steady_timer.hpp>

#include <spdlog/logger.h>

#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quorvel {

// Counts, per locale, the recognitions that use it; reserves the locale with the
// asset inventory on first use (installing its assets when the inventory asks for
// it) and releases it at last use. One per process, shared by every recogniser.
//
// A first reservation or last release of a locale that is still waiting on the
// inventory makes later reservations of that locale wait for it, so counts never
// race, and a locale in use is never released.
class LocaleReservationManager : public Actor, public std::enable_shared_from_this<LocaleReservationManager> {
 public:
  using ReserveResult = tl::expected<void, SpeechAssetInventoryError>;

  static std::shared_ptr<LocaleReservationManager> create(ActorRuntime& runtime,
                                                          std::shared_ptr<SpeechAssetInventory> inventory);

  // Releases the inventory's reservations of locales that `needed` does not hold and
  // that no recognition uses.
  boost::asio::awaitable<void> prepare(std::set<QString> needed);
  boost::asio::awaitable<ReserveResult> reserve(QString locale);
  boost::asio::awaitable<void> release(QString locale);
  boost::asio::awaitable<std::optional<int>> reservationCount(QString locale);
  boost::asio::awaitable<LocaleAssetStatus> assetStatus(QString locale);
  boost::asio::awaitable<std::vector<LocaleAssetStatus>> supportedLocaleStatuses();
  boost::asio::awaitable<std::vector<LocaleAssetStatus>> reservedLocaleStatuses();
  boost::asio::awaitable<std::vector<QString>> installingLocales();
  boost::asio::awaitable<void> cancelInstallation(QString locale);
  int maximumReservedLocales() const { return inventory_->maximumReservedLocales(); }

 private:
  struct Installation {
    std::shared_ptr<SpeechAssetInstallationRequest> request;
    std::shared_ptr<std::atomic<bool>> progressCancelled;
  };

  LocaleReservationManager(ActorRuntime& runtime, std::shared_ptr<SpeechAssetInventory> inventory);

  template <typename T>
  boost::asio::awaitable<T> onStrand(boost::asio::awaitable<T> task);

  boost::asio::awaitable<void> prepareOnStrand(std::set<QString> needed);
  boost::asio::awaitable<ReserveResult> reserveOnStrand(QString locale);
  boost::asio::awaitable<ReserveResult> firstReservation(const QString& locale);
  boost::asio::awaitable<void> releaseOnStrand(QString locale);
  boost::asio::awaitable<LocaleAssetStatus> assetStatusOnStrand(QString locale);
  boost::asio::awaitable<std::vector<LocaleAssetStatus>> statusesOnStrand(bool reservedOnly);
  boost::asio::awaitable<std::optional<int>> reservationCountOnStrand(QString locale);
  boost::asio::awaitable<std::vector<QString>> installingLocalesOnStrand();
  boost::asio::awaitable<void> cancelInstallationTask(QString locale);
  void cancelInstallationOnStrand(const QString& locale);
  void startInstallation(const QString& locale, std::shared_ptr<SpeechAssetInstallationRequest> request);
  static boost::asio::awaitable<void> downloadTask(std::weak_ptr<LocaleReservationManager> weak,
                                                   std::shared_ptr<spdlog::logger> log, QString locale,
                                                   std::shared_ptr<SpeechAssetInstallationRequest> request);
  static boost::asio::awaitable<void> progressTask(std::weak_ptr<LocaleReservationManager> weak,
                                                   std::shared_ptr<spdlog::logger> log, QString locale,
                                                   std::shared_ptr<SpeechAssetInstallationRequest> request,
                                                   std::shared_ptr<std::atomic<bool>> cancelled);
  void beginTransition(const QString& locale);
  void endTransition(const QString& locale);

  ActorRuntime& runtime_;
  std::shared_ptr<SpeechAssetInventory> inventory_;
  std::shared_ptr<spdlog::logger> log_;
  std::map<QString, int> reservations_;
  std::map<QString, Installation> installations_;
  // Locales whose first reservation or last release is waiting on the inventory.
  std::map<QString, std::shared_ptr<boost::asio::steady_timer>> transitions_;
};

}  // namespace quorvel
