#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// The most a logged message keeps, in bytes of its escaped text.
inline constexpr std::size_t kLogMessageLimit = 4096;

// `text` made safe for one line of any log: nothing in it can end the line, start a forged
// one, or drive a terminal. Line feeds, tabs and returns become "\n", "\t" and "\r"; other
// control characters and bytes that are not UTF-8 become "\xNN"; C1 controls, line and
// paragraph separators and the marks that reorder text (isReorderingMark) become "\u{NNNN}". Longer than `limit`
// bytes, it is cut at a character and says how many bytes of the original it left out.
std::string logSafeText(std::string_view text, std::size_t limit = kLogMessageLimit);

}  // namespace quorvel
