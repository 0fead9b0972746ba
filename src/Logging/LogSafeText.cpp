/*
 * Escapes text so that it stays on one log line, within a byte limit. Short plain ASCII is
 * returned at once; anything else is decoded one code point at a time with ICU, and each becomes a
 * piece that is either the original bytes or an escape.
 */
#include "Logging/LogSafeText.h"

#include "Logging/ReorderingMarks.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace quorvel {

namespace {

bool plainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    // Plain char may be signed, so bytes from 0x80 up would compare as negative without the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F;
  });
}

// Code points that are printable in UTF-8 yet end lines or reorder what a reader sees.
bool invisibleControl(UChar32 c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || isReorderingMark(static_cast<char32_t>(c));
}

std::string escapedByte(unsigned char byte) {
  switch (byte) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return fmt::format("\\x{:02X}", byte);
  }
}

}  // namespace

std::string logSafeText(std::string_view text, std::size_t limit) {
  if (text.size() <= limit && plainAscii(text)) return std::string(text);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::string out;
  out.reserve(std::min(text.size(), limit) + 16);
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // Moves i past the sequence and sets c negative when it is malformed; start keeps where it
    // began.
    U8_NEXT(bytes, i, length, c);
    std::string piece;
    if (c < 0) {
      // Not UTF-8: each byte of the broken sequence is shown on its own.
      for (std::int32_t b = start; b < i; ++b) piece += escapedByte(bytes[b]);
    } else if (c < 0x20 || c == 0x7F) {
      piece = escapedByte(static_cast<unsigned char>(c));
    } else if (invisibleControl(c)) {
      piece = fmt::format("\\u{{{:04X}}}", static_cast<std::uint32_t>(c));
    } else {
      piece.assign(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    // Checked before appending, so no character or escape is split. With a limit of 4, "ab", a
    // line feed and "cd" give a, b and \n (4 bytes); c does not fit, and the note reports 2 bytes
    // cut. The note itself comes on top of the limit.
    if (out.size() + piece.size() > limit) {
      out += fmt::format("… ({} bytes cut)", text.size() - static_cast<std::size_t>(start));
      return out;
    }
    out += piece;
  }
  return out;
}

}  // namespace quorvel
