#include "CommonHelpers/JsonSyntaxError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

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

namespace {

// Takes the parser's first error with its place; every value is accepted as it comes.
struct FirstError : nlohmann::json_sax<nlohmann::json> {
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string& last, const nlohmann::json::exception& e) override {
    found = true;
    consumed = position;
    token = last;
    id = e.id;
    what = e.what();
    return false;
  }
  bool found = false;
  std::size_t consumed = 0;
  std::string token;
  int id = 0;
  std::string what;
};

std::string shownByte(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 0xF];
}

// The \u escape of a surrogate that has no partner, the last one before `at`.
std::size_t loneSurrogateAt(std::string_view text, std::size_t at) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = text.find("\\u"); i != std::string_view::npos && i < at; i = text.find("\\u", i + 2)) {
    if (i + 3 >= text.size()) break;
    const char d = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 2])));
    const char e = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 3])));
    if (d == 'D' && e >= '8' && e <= 'F') found = i;
  }
  return found;
}

}  // namespace

std::string JsonSyntaxError::describe(std::string_view text) {
  // The parser's own message is written for its developers; find the place again and say it plainly.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return "the body holds no JSON value";
  FirstError error;
  nlohmann::json::sax_parse(text.begin(), text.end(), &error);
  if (!error.found) return "the text is not JSON";
  const std::size_t consumed = error.consumed;  // one past the character that stopped the parser
  const std::size_t at = consumed > 0 ? consumed - 1 : 0;
  if (error.id == 406) {
    // The lexer has read the whole number when it finds it too large.
    const std::size_t begin = consumed >= error.token.size() ? consumed - error.token.size() : 0;
    return "the number " + error.token + " at " + position(text, begin) +
           " is out of range (larger than a 64-bit floating-point number holds)";
  }
  if (error.what.find("surrogate") != std::string::npos) {
    const std::size_t escape = loneSurrogateAt(text, consumed);
    const std::size_t place = escape == std::string_view::npos ? at : escape;
    const std::string shown = escape == std::string_view::npos ? std::string() : " " + std::string(text.substr(escape, 6));
    return "a lone surrogate" + shown + " at " + position(text, place) +
           " (a \\uD800-\\uDBFF escape must be followed by a \\uDC00-\\uDFFF one, and only follow one)";
  }
  if (error.what.find("forbidden character after backslash") != std::string::npos ||
      error.what.find("must be followed by 4 hex digits") != std::string::npos) {
    const std::size_t backslash = text.rfind('\\', at);
    return "an invalid character escape at " + position(text, backslash == std::string_view::npos ? at : backslash);
  }
  if (consumed > text.size()) {
    return "the text ends before the JSON value is complete (" + position(text, text.size()) + ")";
  }
  return "unexpected " + shownByte(static_cast<unsigned char>(text[at])) + " at " + position(text, at);
}

}  // namespace quorvel
