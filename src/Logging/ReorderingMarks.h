#pragma once

namespace quorvel {

// The characters that change the order text is shown in without showing themselves:
// embeddings, overrides, isolates and the directional marks. One list for every place that
// shows or logs text from outside.
constexpr bool isReorderingMark(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

}  // namespace quorvel
