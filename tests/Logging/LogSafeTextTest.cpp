/*
 * Checks how log text is made harmless to a line-based log, first through logSafeText alone and
 * then through a real spdlog logger. The logger writes to a LogSanitizingSink, which forwards
 * entries to a ring buffer whose formatted lines are compared.
 */
#include "Logging/LogSafeText.h"
#include "Logging/LogSanitizingSink.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

TEST(LogSafeText, ControlCharactersAndBrokenUtf8BecomeEscapes) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Expected values are raw strings, so \n there means a backslash and a letter. Some inputs are
  // split into adjacent literals because a hex escape would otherwise swallow a following digit,
  // as in \x9B before 2J. The NUL case passes its length, 5, since a plain literal would end at
  // the NUL.
  const Case cases[] = {
      {"plain", "Channel 'Stage' started", "Channel 'Stage' started"},
      {"forged line", "name\n2026-01-01 error [App] forged", R"(name\n2026-01-01 error [App] forged)"},
      {"carriage return and tab", "a\rb\tc", R"(a\rb\tc)"},
      {"terminal escape", "\x1b[31mred\x1b[0m", R"(\x1B[31mred\x1B[0m)"},
      {"NUL, bell, DEL", std::string("a\0b\x07\x7F", 5), R"(a\x00b\x07\x7F)"},
      {"letters of any script stay", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xA4", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xA4"},
      {"C1 control (CSI)", "x\xC2\x9B" "2J", R"(x\u{009B}2J)"},
      {"next line", "x\xC2\x85y", R"(x\u{0085}y)"},
      {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", R"(a\u{2028}b\u{2029})"},
      {"right-to-left override", "abc\xE2\x80\xAE" "gpj.exe", R"(abc\u{202E}gpj.exe)"},
      {"directional marks", "a\xE2\x80\x8E" "b\xE2\x80\x8F" "c\xD8\x9C" "d", R"(a\u{200E}b\u{200F}c\u{061C}d)"},
      {"stray continuation byte", "a\x80z", R"(a\x80z)"},
      {"truncated sequence", "a\xE6\x97", R"(a\xE6\x97)"},
      {"overlong slash", "\xC0\xAF", R"(\xC0\xAF)"},
  };
  for (const auto& c : cases) EXPECT_EQ(logSafeText(c.text), c.expected) << c.name;
}

TEST(LogSafeText, LongTextIsCutAtACharacterAndSaysHowMuchWasLeftOut) {
  EXPECT_EQ(logSafeText(std::string(10, 'a'), 10), std::string(10, 'a'));
  // The limit applies to the escaped output, while the note counts input bytes. In the newline
  // case below, 8 letters plus the two-character escape make 10, over the limit of 9, so the
  // newline and z are reported as 2 bytes.
  EXPECT_EQ(logSafeText(std::string(12, 'a'), 10), std::string(10, 'a') + "… (2 bytes cut)");
  // "é" (2 bytes) would straddle the limit: it goes whole.
  EXPECT_EQ(logSafeText("aaaaaaaaa\xC3\xA9z", 10), "aaaaaaaaa… (3 bytes cut)");
  // An escape is never split either.
  EXPECT_EQ(logSafeText("aaaaaaaa\nz", 9), "aaaaaaaa… (2 bytes cut)");
  const auto huge = logSafeText(std::string(3 * 1024 * 1024, 'x'));
  // The 64 extra bytes leave room for the cut note after the default limit.
  EXPECT_LT(huge.size(), kLogMessageLimit + 64);
}

// What the sinks behind it receive: the message and the category made safe, the level kept.
TEST(LogSanitizingSink, SinksBehindItGetSafeEntries) {
  auto captured = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10);
  captured->set_pattern("%l [%n] %v");
  auto safe = std::make_shared<LogSanitizingSink>();
  safe->add_sink(captured);
  spdlog::logger logger("Peer\nerror [App] x", safe);
  logger.set_level(spdlog::level::trace);
  logger.warn("Joined by {}", "Evil\r\n\x1b[2Kinfo [App] forged");
  logger.debug("{}", std::string(100000, 'n'));
  const auto lines = captured->last_formatted();
  ASSERT_EQ(lines.size(), 2u);
  // The formatter ends each entry with a newline, which is dropped before comparing.
  EXPECT_EQ(lines[0].substr(0, lines[0].size() - 1),
            R"(warning [Peer\nerror [App] x] Joined by Evil\r\n\x1B[2Kinfo [App] forged)");
  EXPECT_EQ(lines[1].rfind("debug [", 0), 0u);
  EXPECT_LT(lines[1].size(), kLogMessageLimit + 300);
}

}  // namespace
}  // namespace quorvel
