#pragma once

#include <spdlog/common.h>

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// One entry as the loggers write it to stderr: "<date> <time> <level> [<category>] <message>".
// A parent reads its child's stderr back with parse, so each entry keeps its own level.
struct StderrLogLine {
  static constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e %l [%n] %v";

  spdlog::level::level_enum level = spdlog::level::info;
  std::string category;
  std::string message;

  // Nothing for a line the loggers did not write (any other output of a program).
  static std::optional<StderrLogLine> parse(std::string_view line);
};

}  // namespace quorvel
