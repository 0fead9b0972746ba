#include "CommonHelpers/JsonSyntaxError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <vector>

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

// Accepts every value and structure as it comes; a handler overrides what it looks at.
struct AcceptsEverything : nlohmann::json_sax<nlohmann::json> {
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
};

// Takes the parser's first error with its place.
struct FirstError : AcceptsEverything {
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

// Reads the text as the parser takes it and counts what it has taken, so that a handler knows
// where the parser stands.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  std::size_t* taken = nullptr;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    ++at;
    ++*taken;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at == other.at; }
  bool operator!=(const CountingIterator& other) const { return at != other.at; }
};

// Stops at the first key that its object already holds.
struct RepeatedKey : AcceptsEverything {
  explicit RepeatedKey(const std::size_t& taken) : taken_(taken) {}
  bool start_object(std::size_t) override {
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& key) override {
    if (keys_.back().insert(key).second) return true;
    found = key;
    // The parser has just taken the key's closing quote.
    end = taken_;
    return false;
  }
  bool end_object() override {
    keys_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override { return false; }

  std::optional<std::string> found;
  std::size_t end = 0;

 private:
  const std::size_t& taken_;
  std::vector<std::set<std::string>> keys_;
};

// Where the key whose closing quote ends just before `end` begins.
std::size_t keyStart(std::string_view text, std::size_t end) {
  if (end < 2) return 0;
  for (std::size_t i = end - 1; i-- > 0;) {
    if (text[i] != '"') continue;
    std::size_t backslashes = 0;
    while (backslashes < i && text[i - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return i;
  }
  return 0;
}

}  // namespace

std::optional<std::string> JsonSyntaxError::duplicateKey(std::string_view text) {
  std::size_t taken = 0;
  RepeatedKey repeated(taken);
  const CountingIterator first{text.data(), &taken};
  const CountingIterator last{text.data() + text.size(), &taken};
  nlohmann::json::sax_parse(first, last, &repeated, nlohmann::json::input_format_t::json, false);
  if (!repeated.found) return std::nullopt;
  const std::string shown = nlohmann::json(*repeated.found).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "the key " + shown + " is given twice in one object, the second time at " +
         position(text, keyStart(text, repeated.end));
}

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
