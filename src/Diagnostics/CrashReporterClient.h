#pragma once

#include "Diagnostics/ReportedError.h"
#include "Diagnostics/ReportedException.h"

#include <QString>

namespace quorvel {

// What the diagnostics facade hands to a crash reporter. Implementations do their own locking:
// calls come from any thread.
class CrashReporterClient {
 public:
  virtual ~CrashReporterClient() = default;
  virtual void leaveBreadcrumb(const QString& message) = 0;
  virtual void notifyError(const ReportedError& error) = 0;
  virtual void notifyException(const ReportedException& exception) = 0;
};

}  // namespace quorvel
