#pragma once

#include <QString>

#include <system_error>

namespace quorvel {

// A handled error as the crash reporter receives it: where it comes from, its code and its text.
struct ReportedError {
  QString domain;
  qint64 code = 0;
  QString message;

  static ReportedError from(const std::error_code& error);

  // The text written to the log and attached to the report, e.g. "Cannot save (io 5)".
  QString text() const;

  bool operator==(const ReportedError&) const = default;
};

}  // namespace quorvel
