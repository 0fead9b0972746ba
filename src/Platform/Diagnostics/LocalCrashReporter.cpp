/*
 * Collects breadcrumbs and handled reports in two bounded queues under one mutex, and hands out
 * copies of them.
 */
#include "Platform/Diagnostics/LocalCrashReporter.h"

namespace quorvel {

LocalCrashReporter::LocalCrashReporter(Configuration configuration)
    : configuration_(std::move(configuration)) {}

void LocalCrashReporter::leaveBreadcrumb(const QString& message) {
  std::lock_guard lock(mutex_);
  breadcrumbs_.push_back(message);
  if (breadcrumbs_.size() > kBreadcrumbLimit) breadcrumbs_.pop_front();
}

void LocalCrashReporter::notifyError(const ReportedError& error) {
  addReport(HandledReport::Kind::error, error.text());
}

void LocalCrashReporter::notifyException(const ReportedException& exception) {
  addReport(HandledReport::Kind::exception, exception.text());
}

void LocalCrashReporter::addReport(HandledReport::Kind kind, const QString& text) {
  std::lock_guard lock(mutex_);
  // Copies the trail under the lock that guards its writers, so it cannot change halfway, and
  // later breadcrumbs do not alter a stored report.
  reports_.push_back(HandledReport{kind, text, QStringList(breadcrumbs_.begin(), breadcrumbs_.end())});
  // With a limit of 50, the 51st report pushes out the first.
  if (reports_.size() > kReportLimit) reports_.pop_front();
}

QStringList LocalCrashReporter::breadcrumbs() const {
  std::lock_guard lock(mutex_);
  return QStringList(breadcrumbs_.begin(), breadcrumbs_.end());
}

std::vector<LocalCrashReporter::HandledReport> LocalCrashReporter::reports() const {
  std::lock_guard lock(mutex_);
  return {reports_.begin(), reports_.end()};
}

}  // namespace quorvel
