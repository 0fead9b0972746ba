#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// The bounds of text that arrives from outside (the local API, OSC, imported files, other
// machines) before the model, the views or the log see it. Lengths are bytes of UTF-8.
struct OutsideText {
  // A name, an identifier, a word to match.
  static constexpr std::size_t kNameLimit = 1024;
  // A transcript entry's text, an action's text or body.
  static constexpr std::size_t kTextLimit = 64 * 1024;

  // `text` cut to at most `limit` bytes of UTF-8, at a character boundary.
  static std::string cut(std::string_view text, std::size_t limit);
  static QString cut(const QString& text, std::size_t limit);
};

}  // namespace quorvel
