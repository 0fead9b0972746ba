#pragma once

#include <QString>

namespace quorvel {

// Why the log could not be collected or written.
struct LogExportError {
  enum class Kind {
    noLogFile,        // this process does not write its log to a file
    logUnreadable,    // the log file cannot be opened or read
    noExportFolder,   // the private export folder cannot be made
    writeFailed,      // the exported file cannot be written
  };

  Kind kind;
  QString detail;  // the system's reason, when there is one

  QString description() const;
};

}  // namespace quorvel
