/*
 * Round-trips log entries through text: a logger formats them with StderrLogLine::kPattern into a
 * string stream, and StderrLogLine::parse must recover the same parts. Lines of other shapes must
 * yield no entry.
 */
#include "Logging/StderrLogLine.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <gtest/gtest.h>

#include <sstream>

namespace quorvel {
namespace {

// What a logger writes to stderr reads back with its level, category and message.
TEST(StderrLogLine, EntriesWrittenWithThePatternReadBack) {
  std::ostringstream stream;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream);
  sink->set_pattern(StderrLogLine::kPattern);
  spdlog::logger logger("Speech Server", sink);
  logger.set_level(spdlog::level::trace);
  const spdlog::level::level_enum levels[] = {spdlog::level::trace, spdlog::level::debug, spdlog::level::info,
                                              spdlog::level::warn,  spdlog::level::err,   spdlog::level::critical};
  for (const auto level : levels) {
    // Emptying the stream leaves exactly one entry to parse per level.
    stream.str({});
    logger.log(level, "Listening on [::1]:{} now", 24423);
    std::string line = stream.str();
    ASSERT_TRUE(line.ends_with('\n'));
    // parse is given the line without its terminator, so the newline is asserted and then removed.
    line.pop_back();
    const auto entry = StderrLogLine::parse(line);
    ASSERT_TRUE(entry.has_value()) << line;
    EXPECT_EQ(entry->level, level) << line;
    EXPECT_EQ(entry->category, "Speech Server");
    EXPECT_EQ(entry->message, "Listening on [::1]:24423 now");
  }
}

TEST(StderrLogLine, OtherOutputIsNoEntry) {
  // The last two lines come close to the pattern: one has an unknown level word, the other lacks
  // the time.
  for (const char* line : {"fake helper ready", "Error: the port is taken", "INFO: cmn.c(133): CMN: 40.00",
                           "2026-01-02 03:04:05.678 loud [X] unknown level", "2026-01-02 debug [X] no time"}) {
    EXPECT_FALSE(StderrLogLine::parse(line).has_value()) << line;
  }
}

}  // namespace
}  // namespace quorvel
