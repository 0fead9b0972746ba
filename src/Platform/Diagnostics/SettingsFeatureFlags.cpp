/*
 * Answers feature flags from the settings, then from a built-in default, and with no value for a
 * key that has neither.
 */
#include "Platform/Diagnostics/SettingsFeatureFlags.h"

#include "Diagnostics/DiagnosticsClients.h"

#include <QVariant>

namespace quorvel {

namespace {

std::optional<bool> defaultValue(const QString& key) {
  if (key == QLatin1String("speech-synthesis")) return true;
  return std::nullopt;
}

}  // namespace

// A null pointer selects the application's default settings.
SettingsFeatureFlags::SettingsFeatureFlags(std::unique_ptr<QSettings> settings)
    : settings_(settings ? std::move(settings) : std::make_unique<QSettings>()) {}

std::shared_ptr<SettingsFeatureFlags> SettingsFeatureFlags::start(std::unique_ptr<QSettings> settings) {
  auto client = std::make_shared<SettingsFeatureFlags>(std::move(settings));
  DiagnosticsClients::setFeatureFlags(client);
  return client;
}

QString SettingsFeatureFlags::settingsKey(const QString& flagKey) {
  return QLatin1String(kSettingsGroup) + QLatin1Char('/') + flagKey;
}

std::optional<bool> SettingsFeatureFlags::boolValue(const QString& key) const {
  QVariant stored;
  {
    // One QSettings object must not be used by two threads at once; the copied value needs no
    // lock.
    std::lock_guard lock(mutex_);
    stored = settings_->value(settingsKey(key));
  }
  // Only a real Boolean (or its text form from an INI file) overrides the default.
  if (stored.isValid()) {
    if (stored.typeId() == QMetaType::Bool) return stored.toBool();
    // " TRUE " counts as true, while a stored 1 or "yes" matches neither word and falls through to
    // the default.
    const QString text = stored.toString().trimmed().toLower();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
  }
  return defaultValue(key);
}

}  // namespace quorvel
