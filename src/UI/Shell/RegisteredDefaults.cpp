/*
 * Keeps fallback values for settings in one dynamic property of the application object.
 * registeredDefaults builds the map, registerDefaults merges a map into the property, and value
 * and boolSetting read it back, so a default counts only once it has been registered while the
 * application object exists.
 */
#include "UI/Shell/RegisteredDefaults.h"

#include <QCoreApplication>
#include <QSettings>

#include <optional>
#include <utility>
#include <vector>

namespace quorvel::RegisteredDefaults {

QVariantMap registeredDefaults() {
  const std::vector<std::pair<QString, std::optional<QVariant>>> keys = {
      {QStringLiteral("persistedData"), std::nullopt},
      {QStringLiteral("showInProgressAnimation"), QVariant(true)},
      {QStringLiteral("disableMIDIOnStartup"), QVariant(false)},
  };
  QVariantMap defaults;
  for (const auto& [key, value] : keys) {
    if (value) defaults.insert(key, *value);
    else defaults.remove(key);
  }
  return defaults;
}

void registerDefaults(const QVariantMap& defaults) {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  QVariantMap merged = app->property(kApplicationProperty).toMap();
  // A key registered before takes the newer value; keys not in this call keep theirs.
  for (auto it = defaults.begin(); it != defaults.end(); ++it) merged.insert(it.key(), it.value());
  app->setProperty(kApplicationProperty, merged);
}

QVariant value(const QString& key) {
  auto* app = QCoreApplication::instance();
  if (!app) return {};
  return app->property(kApplicationProperty).toMap().value(key);
}

bool boolSetting(const QSettings& settings, const QString& key, bool fallback) {
  QVariant stored = settings.value(key);
  if (!stored.isValid()) stored = value(key);
  if (!stored.isValid()) return fallback;
  if (stored.typeId() == QMetaType::Bool) return stored.toBool();
  // Some settings formats hand Booleans back as text. Any other text, such as "1", gives the
  // fallback and not the registered default.
  const QString text = stored.toString();
  if (text == QLatin1String("true")) return true;
  if (text == QLatin1String("false")) return false;
  return fallback;
}

}  // namespace quorvel::RegisteredDefaults
