#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// Says in plain words where and why a text is not JSON, for messages a person reads.
struct JsonSyntaxError {
  // "unexpected 'x' at line L, column C" and the like; for text that is JSON, a generic phrase.
  static std::string describe(std::string_view text);
  // "line L, column C" of a byte offset.
  static std::string position(std::string_view text, std::size_t offset);
};

}  // namespace quorvel
