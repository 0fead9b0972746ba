#pragma once

#include "Diagnostics/FeatureFlagClient.h"

#include <QSettings>

#include <memory>
#include <mutex>

namespace quorvel {

// Feature flags read from the settings store under "featureFlags/<key>". A flag without a
// setting takes this build's default: "speech-synthesis" is on, unknown keys have no value.
// The application starts it; until then every flag reads false.
class SettingsFeatureFlags final : public FeatureFlagClient {
 public:
  static constexpr const char* kSettingsGroup = "featureFlags";

  // Reads from `settings`, or from the application's default settings when null.
  explicit SettingsFeatureFlags(std::unique_ptr<QSettings> settings = nullptr);

  // Makes a client and installs it as the shared feature-flag client.
  static std::shared_ptr<SettingsFeatureFlags> start(std::unique_ptr<QSettings> settings = nullptr);

  std::optional<bool> boolValue(const QString& key) const override;

  static QString settingsKey(const QString& flagKey);

 private:
  mutable std::mutex mutex_;  // QSettings is reentrant, not thread-safe
  std::unique_ptr<QSettings> settings_;
};

}  // namespace quorvel
