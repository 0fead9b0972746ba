/*
 * Keeps the installed crash reporter, analytics client and feature-flag client in one process-wide
 * object behind a single mutex. Each getter goes through read() and each setter through write(),
 * which take a member pointer to choose the slot. Setting null uninstalls a client.
 */
#include "Diagnostics/DiagnosticsClients.h"

#include <mutex>

namespace quorvel {

namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<CrashReporterClient> crashReporter;
  std::shared_ptr<AnalyticsClient> analytics;
  std::shared_ptr<FeatureFlagClient> featureFlags;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
Installed& installed() {
  static Installed instance;
  return instance;
}

template <typename T>
std::shared_ptr<T> read(std::shared_ptr<T> Installed::*member) {
  auto& i = installed();
  std::lock_guard lock(i.mutex);
  // The copy is made under the lock; the caller then shares ownership, so a later replacement
  // cannot destroy the client while it is in use.
  return i.*member;
}

template <typename T>
void write(std::shared_ptr<T> Installed::*member, std::shared_ptr<T> client) {
  auto& i = installed();
  {
    std::lock_guard lock(i.mutex);
    (i.*member).swap(client);
  }
  // `client` now holds the previous instance; it is released here, outside the lock.
}

}  // namespace

std::shared_ptr<CrashReporterClient> DiagnosticsClients::crashReporter() {
  return read(&Installed::crashReporter);
}

void DiagnosticsClients::setCrashReporter(std::shared_ptr<CrashReporterClient> client) {
  write(&Installed::crashReporter, std::move(client));
}

std::shared_ptr<AnalyticsClient> DiagnosticsClients::analytics() {
  return read(&Installed::analytics);
}

void DiagnosticsClients::setAnalytics(std::shared_ptr<AnalyticsClient> client) {
  write(&Installed::analytics, std::move(client));
}

std::shared_ptr<FeatureFlagClient> DiagnosticsClients::featureFlags() {
  return read(&Installed::featureFlags);
}

void DiagnosticsClients::setFeatureFlags(std::shared_ptr<FeatureFlagClient> client) {
  write(&Installed::featureFlags, std::move(client));
}

}  // namespace quorvel
