/*
 * Maps spdlog levels to the stored ones, and stored numbers to display text. Neither direction
 * fails: a level without a counterpart, such as off, becomes undefined, and an unlisted number is
 * shown as it is.
 */
#include "Logging/LogLevel.h"

namespace quorvel {

LogLevel logLevel(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug: return LogLevel::debug;
    case spdlog::level::info: return LogLevel::info;
    case spdlog::level::warn: return LogLevel::notice;
    case spdlog::level::err: return LogLevel::error;
    case spdlog::level::critical: return LogLevel::fault;
    default: return LogLevel::undefined;
  }
}

QString logLevelText(int rawLevel) {
  // Any int may be cast, as the enum's underlying type is int. A value like 9 matches no case and
  // reaches the last return.
  switch (static_cast<LogLevel>(rawLevel)) {
    case LogLevel::undefined: return QStringLiteral("Undefined");
    case LogLevel::debug: return QStringLiteral("Debug");
    case LogLevel::info: return QStringLiteral("Info");
    case LogLevel::notice: return QStringLiteral("Notice");
    case LogLevel::error: return QStringLiteral("Error");
    case LogLevel::fault: return QStringLiteral("Fault");
  }
  return QStringLiteral("Unknown (%1)").arg(rawLevel);
}

}  // namespace quorvel
