#pragma once

#include <QString>

#include <exception>

namespace quorvel {

// A caught exception as the crash reporter receives it: its type name and its reason.
struct ReportedException {
  QString name;
  QString reason;

  // Takes the dynamic type's readable name and what().
  static ReportedException from(const std::exception& exception);

  // The text written to the log, e.g. "std::runtime_error: disk full".
  QString text() const;

  bool operator==(const ReportedException&) const = default;
};

}  // namespace quorvel
