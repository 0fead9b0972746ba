/*
 * Reads two service keys from the settings and installs a local client for each well-formed one.
 * The keys are judged separately, so either client can run without the other.
 */
#include "Platform/Diagnostics/Diagnostics.h"

#include "Logging/Logging.h"
#include "Diagnostics/DiagnosticsClients.h"
#include "Platform/Diagnostics/LocalAnalyticsClient.h"
#include "Platform/Diagnostics/LocalCrashReporter.h"

#include <QRegularExpression>

namespace quorvel::Diagnostics {

namespace {

QString serviceKey(QSettings& settings, const char* name) {
  const QString key = settings.value(QLatin1String(name)).toString();
  if (!key.isEmpty() && !isServiceKey(key)) {
    // Names the setting but not its value, which keeps a mistyped key out of the log.
    Logging::logger("Diagnostics")->warn("Ignoring the malformed setting {}", name);
    return {};
  }
  return key;
}

}  // namespace

bool isServiceKey(const QString& key) {
  // \z matches only at the very end, where $ would also accept a trailing newline.
  static const QRegularExpression form(QStringLiteral("\\A[0-9a-f]{32}\\z"));
  return form.match(key).hasMatch();
}

void start() {
  // Finds its storage by the organization and application names, which must be set before this.
  QSettings settings;
  start(settings);
}

void start(QSettings& settings) {
  const auto log = Logging::logger("Diagnostics");
  if (const QString apiKey = serviceKey(settings, kCrashReporterKeySetting); !apiKey.isEmpty()) {
    LocalCrashReporter::Configuration configuration;
    configuration.apiKey = apiKey;
    // Both options default to true, so they have to be switched off here.
    configuration.reportsAppHangs = false;
    configuration.sendsTelemetry = false;
    DiagnosticsClients::setCrashReporter(std::make_shared<LocalCrashReporter>(configuration));
  } else {
    log->info("Crash reporting is off: no crash reporter key is set");
  }
  if (const QString token = serviceKey(settings, kAnalyticsTokenSetting); !token.isEmpty()) {
    DiagnosticsClients::setAnalytics(std::make_shared<LocalAnalyticsClient>(
        LocalAnalyticsClient::Configuration{token, std::chrono::seconds(60)}));
  } else {
    log->info("Analytics is off: no analytics token is set");
  }
}

}  // namespace quorvel::Diagnostics
