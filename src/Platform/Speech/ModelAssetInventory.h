#pragma once

#include "Platform/Speech/SpeechAssetInventory.h"
#include "Platform/Speech/SpeechModelCatalog.h"

#include <mutex>
#include <set>

namespace quorvel {

// The asset inventory over the installed recognition models: a locale's assets are
// installed when its model files exist; nothing is ever downloaded, so a locale
// without a model cannot be prepared. Reservations live in this object.
class ModelAssetInventory : public SpeechAssetInventory {
 public:
  static constexpr int kMaximumReservedLocales = 10;

  explicit ModelAssetInventory(SpeechModelCatalog catalog = SpeechModelCatalog());

  boost::asio::awaitable<std::vector<QString>> reservedLocales() override;
  int maximumReservedLocales() const override { return kMaximumReservedLocales; }
  boost::asio::awaitable<tl::expected<void, SpeechAssetInventoryError>> reserve(QString locale) override;
  boost::asio::awaitable<void> release(QString locale) override;
  boost::asio::awaitable<std::optional<SpeechAssetStatus>> status(QString locale) override;
  boost::asio::awaitable<tl::expected<std::shared_ptr<SpeechAssetInstallationRequest>, SpeechAssetInventoryError>>
  assetInstallationRequest(QString locale) override;
  boost::asio::awaitable<std::vector<QString>> supportedLocales() override;

  const SpeechModelCatalog& catalog() const { return catalog_; }

 private:
  SpeechModelCatalog catalog_;
  std::mutex mutex_;
  std::set<QString> reserved_;
};

}  // namespace quorvel
