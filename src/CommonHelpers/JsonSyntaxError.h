#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Says in plain words where and why a text is not JSON, for messages a person reads.
struct JsonSyntaxError {
  // "unexpected 'x' at line L, column C" and the like; for text that is JSON, a generic phrase.
  static std::string describe(std::string_view text);
  // "line L, column C" of a byte offset.
  static std::string position(std::string_view text, std::size_t offset);
  // The first key given twice in one object of JSON from outside, said with its place, since
  // keeping either silently would not be what the sender meant; none when every key is single
  // (or the text is not JSON, which `describe` tells).
  static std::optional<std::string> duplicateKey(std::string_view text);
};

}  // namespace quorvel
