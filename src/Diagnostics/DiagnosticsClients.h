#pragma once

#include "Diagnostics/AnalyticsClient.h"
#include "Diagnostics/CrashReporterClient.h"
#include "Diagnostics/FeatureFlagClient.h"

#include <memory>

namespace quorvel {

// The shared entry points of the crash reporter, the analytics client and the feature-flag
// client: the one installed instance of each, or null before it has been started.
// The diagnostics facade reads them; start-up (and tests) install them. Thread-safe.
class DiagnosticsClients {
 public:
  static std::shared_ptr<CrashReporterClient> crashReporter();
  static void setCrashReporter(std::shared_ptr<CrashReporterClient> client);

  static std::shared_ptr<AnalyticsClient> analytics();
  static void setAnalytics(std::shared_ptr<AnalyticsClient> client);

  static std::shared_ptr<FeatureFlagClient> featureFlags();
  static void setFeatureFlags(std::shared_ptr<FeatureFlagClient> client);
};

}  // namespace quorvel
