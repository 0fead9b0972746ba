#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Turns the protobuf JSON parser's explanation (several lines with a caret, proto field names,
// internal type names) into one sentence a person can act on, with the key's path as the file
// spells it: "unknown key 'channels[0].colour'", "wrong value at 'name': expected a string but
// found 5", "unexpected 'x' at line 2, column 3".
struct ReadableJsonError {
  static std::string describe(std::string_view text, std::string_view parserMessage);
};

}  // namespace quorvel
