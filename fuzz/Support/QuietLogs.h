#pragma once

#include "Logging/Logging.h"

#include <google/protobuf/stubs/logging.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace quorvel::fuzz {

// The log lines of a target that logs as it works are still made, but not written out:
// writing them would take most of each input's time.
inline void quietLogs() {
  static const bool done = [] {
    for (const auto& sink : Logging::logger("Fuzzing")->sinks()) sink->set_level(spdlog::level::off);
    google::protobuf::SetLogHandler(nullptr);
    return true;
  }();
  (void)done;
}

}  // namespace quorvel::fuzz
