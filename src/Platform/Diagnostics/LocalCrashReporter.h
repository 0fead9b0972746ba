#pragma once

#include "Diagnostics/CrashReporterClient.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <mutex>
#include <vector>

namespace quorvel {

// The crash reporter of this build: it keeps the trail of breadcrumbs and the handled
// errors and exceptions of this session in memory. Nothing leaves the machine.
class LocalCrashReporter final : public CrashReporterClient {
 public:
  struct Configuration {
    QString apiKey;
    bool reportsAppHangs = true;
    bool sendsTelemetry = true;
  };

  // One handled error or exception with the breadcrumbs that led to it, oldest first.
  struct HandledReport {
    enum class Kind { error, exception };
    Kind kind = Kind::error;
    QString text;
    QStringList breadcrumbs;
    bool operator==(const HandledReport&) const = default;
  };

  static constexpr std::size_t kBreadcrumbLimit = 100;
  static constexpr std::size_t kReportLimit = 50;

  explicit LocalCrashReporter(Configuration configuration);

  void leaveBreadcrumb(const QString& message) override;
  void notifyError(const ReportedError& error) override;
  void notifyException(const ReportedException& exception) override;

  const Configuration& configuration() const { return configuration_; }
  QStringList breadcrumbs() const;
  std::vector<HandledReport> reports() const;

 private:
  void addReport(HandledReport::Kind kind, const QString& text);

  const Configuration configuration_;
  mutable std::mutex mutex_;
  std::deque<QString> breadcrumbs_;
  std::deque<HandledReport> reports_;
};

}  // namespace quorvel
