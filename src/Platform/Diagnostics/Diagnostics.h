#pragma once

#include <QSettings>
#include <QString>

namespace quorvel::Diagnostics {

// Settings keys of the two service keys (32 lower-case hexadecimal digits each). None are
// built in: without a valid key the crash reporter or analytics client stays off.
inline constexpr const char* kCrashReporterKeySetting = "diagnostics/crashReporterAPIKey";
inline constexpr const char* kAnalyticsTokenSetting = "diagnostics/analyticsProjectToken";

// Starts the local crash reporter (no hang reports, no telemetry) and the local analytics
// client (60 s flush interval) when their keys are set, and installs them as the shared
// clients. The application calls it once at start-up, after logging the system and
// application information; the helper program never does. Does not start feature flags.
void start();
void start(QSettings& settings);

// Whether `key` has the form of a service key.
bool isServiceKey(const QString& key);

}  // namespace quorvel::Diagnostics
