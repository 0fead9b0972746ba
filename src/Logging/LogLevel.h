#pragma once

#include <QString>

#include <spdlog/common.h>

namespace quorvel {

// Levels of the log store, with their stored raw values. spdlog's levels map onto them:
// trace and debug are debug, warn is notice, err is error, critical is fault.
enum class LogLevel : int { undefined = 0, debug = 1, info = 2, notice = 3, error = 4, fault = 5 };

LogLevel logLevel(spdlog::level::level_enum level);

// The text of a stored raw level in an exported line: "Debug", "Error", ... and
// "Unknown (n)" for a raw value the store does not define.
QString logLevelText(int rawLevel);

}  // namespace quorvel
