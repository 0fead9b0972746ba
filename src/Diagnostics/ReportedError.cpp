/*
 * Converts a std::error_code to Qt strings and formats it; ENOENT in the generic category reads
 * "No such file or directory (generic 2)" on Linux.
 */
#include "Diagnostics/ReportedError.h"

namespace quorvel {

ReportedError ReportedError::from(const std::error_code& error) {
  return ReportedError{QString::fromUtf8(error.category().name()), error.value(),
                       QString::fromStdString(error.message())};
}

QString ReportedError::text() const {
  return QStringLiteral("%1 (%2 %3)").arg(message, domain).arg(code);
}

}  // namespace quorvel
