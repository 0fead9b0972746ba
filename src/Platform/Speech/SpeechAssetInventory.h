#pragma once

#include <tl/expected.hpp>

#include <utility>  // before asio: awaitable.hpp uses std::exchange without it

#include <boost/asio/awaitable.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

enum class SpeechAssetStatus { unsupported, supported, downloading, installed };

struct SpeechAssetInventoryError {
  enum class Kind { notInstalled, reservationLimit, installationFailed };
  Kind kind;
  QString detail;

  QString description() const;
  bool operator==(const SpeechAssetInventoryError&) const = default;
};

// An outstanding installation of one locale's speech assets.
class SpeechAssetInstallationRequest {
 public:
  virtual ~SpeechAssetInstallationRequest() = default;
  virtual boost::asio::awaitable<tl::expected<void, SpeechAssetInventoryError>> downloadAndInstall() = 0;
  virtual bool isFinished() const = 0;        // thread-safe
  virtual double fractionCompleted() const = 0;  // 0...1, thread-safe
};

// The recogniser's asset inventory: which locales this process holds reserved,
// what their assets' state is, and how to install them.
class SpeechAssetInventory {
 public:
  virtual ~SpeechAssetInventory() = default;

  virtual boost::asio::awaitable<std::vector<QString>> reservedLocales() = 0;
  virtual int maximumReservedLocales() const = 0;
  virtual boost::asio::awaitable<tl::expected<void, SpeechAssetInventoryError>> reserve(QString locale) = 0;
  virtual boost::asio::awaitable<void> release(QString locale) = 0;
  virtual boost::asio::awaitable<std::optional<SpeechAssetStatus>> status(QString locale) = 0;
  // Nothing when the assets are ready; a request when they must be installed first.
  virtual boost::asio::awaitable<tl::expected<std::shared_ptr<SpeechAssetInstallationRequest>, SpeechAssetInventoryError>>
  assetInstallationRequest(QString locale) = 0;
  virtual boost::asio::awaitable<std::vector<QString>> supportedLocales() = 0;
};

}  // namespace quorvel
