#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace quorvel {

// The one JSON form of the local API: compact, "/" escaped as "\/", times as
// "YYYY-MM-DDTHH:MM:SSZ". Stateless, so any thread may use it.
struct APIJSON {
  // None when the value holds a non-finite number, which JSON cannot carry.
  static std::optional<std::string> encode(const nlohmann::ordered_json& value);
  static std::optional<std::string> encode(const nlohmann::json& value);
  // Deepest nesting of arrays and objects a decoded text may have.
  static constexpr std::size_t kMaxDepth = 64;

  // None when the text is not JSON or nests deeper than kMaxDepth; the description then says
  // what is wrong and where, in plain words.
  static std::optional<nlohmann::json> decode(std::string_view text, std::string* errorDescription = nullptr);
  // Offset of the first bracket that opens level maxDepth + 1, outside strings; none when the
  // text stays within the bound. Runs in one pass without building anything.
  static std::optional<std::size_t> firstTooDeep(std::string_view text, std::size_t maxDepth);

  static std::string timestamp(std::chrono::system_clock::time_point time);
  static std::string timestampNow() { return timestamp(std::chrono::system_clock::now()); }
  // Reads the timestamp form and the other ISO 8601 date-times with an offset or Z.
  static std::optional<std::chrono::system_clock::time_point> parseTimestamp(std::string_view text);
};

}  // namespace quorvel
