#pragma once

#include "Diagnostics/ReportedError.h"
#include "Diagnostics/ReportedException.h"

#include <QString>

#include <source_location>
#include <variant>

namespace quorvel::Crashes {

// A note worth keeping.
struct Message {
  QString description;
};

// A handled failure.
struct Error {
  QString description;
  ReportedError error;
};

// A caught exception.
struct Exception {
  QString description;
  ReportedException exception;
};

// Only marks that the calling function ran.
struct Function {};

using Event = std::variant<Message, Error, Exception, Function>;

// Where a report was made: "<module folder>/<file name>", the function, the line.
struct CallSite {
  QString file;
  QString function;
  long line = 0;

  // "src/Data/DataController.cpp" gives "Data/DataController.cpp";
  // "void quorvel::DataController::save(int)" gives "DataController::save()".
  static CallSite from(const std::source_location& location);
};

// Writes the event to the log (category "Diagnostics") and, unless `logOnly`, leaves a
// crash-reporter breadcrumb "<file>--<function>:<line>[ <description>]" and notifies handled
// errors and exceptions. Never fails; safe from any thread. Before the crash reporter has
// started, only the log entry is written.
void report(const Event& event, bool logOnly = false,
            std::source_location location = std::source_location::current());
void report(const Event& event, const CallSite& site, bool logOnly = false);

// The breadcrumb text of an event made at `site`.
QString breadcrumb(const Event& event, const CallSite& site);

}  // namespace quorvel::Crashes
