#pragma once

#include <spdlog/sinks/dist_sink.h>

#include <mutex>

namespace quorvel {

// The one sink every logger writes to; it hands each entry on to the real sinks (stderr, the
// log file) with its message and category made safe by logSafeText. Call sites log outside
// text as it is: no entry reaches a sink with a raw control character or unbounded length.
class LogSanitizingSink final : public spdlog::sinks::dist_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
};

}  // namespace quorvel
