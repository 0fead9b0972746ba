#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// One entry of the log file: one JSON object per line, so messages that span several lines
// (and any text at all) read back exactly.
// {"time":<ms since the epoch, UTC>,"pid":..,"subsystem":..,"category":..,"level":<raw LogLevel>,"message":..}
struct LogRecord {
  std::int64_t timeMs = 0;
  std::int64_t processId = 0;
  std::string subsystem;
  std::string category;
  int level = 0;
  std::string message;

  // The line without its line feed. Invalid UTF-8 in the texts is replaced, never thrown on.
  std::string toJsonLine() const;

  // Nothing for a line that is not a complete record (a torn last line, a foreign line).
  static std::optional<LogRecord> fromJsonLine(std::string_view line);

  bool operator==(const LogRecord&) const = default;
};

}  // namespace quorvel
