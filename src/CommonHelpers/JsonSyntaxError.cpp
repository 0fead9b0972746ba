#include "CommonHelpers/JsonSyntaxError.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quorvel {

std::string JsonSyntaxError::position(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string JsonSyntaxError::describe(std::string_view text) {
  // The parser's own message is written for its developers; find the place again and say it plainly.
  try {
    [[maybe_unused]] const auto parsed = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    const std::size_t consumed = e.byte;  // one past the character that stopped the parser
    const std::size_t at = consumed > 0 ? consumed - 1 : 0;
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return "the body holds no JSON value";
    if (consumed > text.size()) {
      return "the text ends before the JSON value is complete (" + position(text, text.size()) + ")";
    }
    const auto c = static_cast<unsigned char>(text[at]);
    std::string shown;
    if (c >= 0x20 && c < 0x7F) {
      shown = std::string("'") + static_cast<char>(c) + "'";
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown = std::string("byte 0x") + kHex[c >> 4] + kHex[c & 0xF];
    }
    return "unexpected " + shown + " at " + position(text, at);
  } catch (const nlohmann::json::exception&) {
  }
  return "the text is not JSON";
}

}  // namespace quorvel
