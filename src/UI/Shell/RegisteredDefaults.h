#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace quorvel::RegisteredDefaults {

// The application object's property that holds the registered defaults.
inline constexpr const char* kApplicationProperty = "quorvelRegisteredDefaults";

// The defaults registered at launch: "showInProgressAnimation" true and
// "disableMIDIOnStartup" false. "persistedData" has no default and so no entry.
// Built afresh on each call.
QVariantMap registeredDefaults();

// Makes `defaults` answer reads of keys the store has never stored (nothing is written to
// the store). Kept on the application object; without one, nothing is registered.
void registerDefaults(const QVariantMap& defaults);

// The registered default of a key, or an invalid value.
QVariant value(const QString& key);

// A Boolean from the store, else its registered default, else `fallback`.
bool boolSetting(const QSettings& settings, const QString& key, bool fallback = false);

}  // namespace quorvel::RegisteredDefaults
