/*
 * Builds the plain-text blocks a user sends to support. Each text has a version that formats the
 * values it is given and one without arguments that gathers them first, so the formatting can be
 * used with fixed values.
 */
#include "Diagnostics/SupportInformation.h"

namespace quorvel::Diagnostics {

// A fact that could not be read keeps its line, showing 0 or an empty value.
QString systemInformation(const SystemFacts& facts) {
  return QStringLiteral("System Information:\n    Model: ") + facts.model + QStringLiteral("\"\n    CPU: ") +
         QString::number(facts.processorCount) + QStringLiteral(" cores\"\n    RAM: ") +
         QString::number(facts.memoryMiB) + QStringLiteral(" MB\"\n    OS: ") + facts.osVersion +
         QLatin1Char('"');
}

// Nothing is cached: the machine is read again on each call.
QString systemInformation() { return systemInformation(SystemFacts::current()); }

QString modelIdentifier() { return SystemFacts::modelIdentifier(); }

QString appInformation(const BundleInfo& bundle) {
  const QString unknown = QStringLiteral("Unknown");
  // Version and build fall back separately, so one can be known while the other reads "Unknown".
  return QStringLiteral("App Information:\n    Version: ") + bundle.version.value_or(unknown) +
         QStringLiteral("\n    Build: ") + bundle.buildNumber.value_or(unknown);
}

QString appInformation() { return appInformation(BundleInfo::main()); }

QString supportEmailBody(const BundleInfo& bundle) {
  // Line feeds stay as they are; nothing is percent-encoded here for use in a URL.
  return QStringLiteral(
             "For prompt and accurate support, please include the issue details and troubleshooting steps "
             "you've attempted in this email. Thank you!\n\nApp: ") +
         bundle.appName() + QStringLiteral("\nVersion: ") + bundle.appVersion() + QStringLiteral("\nBuild: ") +
         bundle.appBuildNumber();
}

QString supportEmailBody() { return supportEmailBody(BundleInfo::main()); }

}  // namespace quorvel::Diagnostics
