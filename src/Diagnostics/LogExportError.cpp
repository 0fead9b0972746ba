/*
 * Turns an export failure into one English message: a fixed sentence chosen by its kind, then the
 * system's reason when there is one.
 */
#include "Diagnostics/LogExportError.h"

namespace quorvel {

QString LogExportError::description() const {
  QString text;
  switch (kind) {
    case Kind::noLogFile: text = QStringLiteral("The log is not being written to a file."); break;
    case Kind::logUnreadable: text = QStringLiteral("The log could not be read."); break;
    case Kind::noExportFolder: text = QStringLiteral("The folder for exported logs could not be created."); break;
    case Kind::writeFailed: text = QStringLiteral("The log file could not be written."); break;
  }
  // An empty detail adds no trailing space.
  if (!detail.isEmpty()) text += QLatin1Char(' ') + detail;
  return text;
}

}  // namespace quorvel
