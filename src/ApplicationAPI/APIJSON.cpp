#include "ApplicationAPI/APIJSON.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace quorvel {

namespace {

template <typename Json>
bool allFinite(const Json& value) {
  if (value.is_number_float()) return std::isfinite(value.template get<double>());
  if (value.is_structured()) {
    for (const auto& element : value) {
      if (!allFinite(element)) return false;
    }
  }
  return true;
}

template <typename Json>
std::optional<std::string> encodeAny(const Json& value) {
  if (!allFinite(value)) return std::nullopt;
  std::string compact = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // A "/" only ever occurs inside strings in JSON text, so every one can be escaped here.
  const auto slashes = static_cast<std::size_t>(std::count(compact.begin(), compact.end(), '/'));
  if (slashes == 0) return compact;
  std::string out;
  out.reserve(compact.size() + slashes);
  for (char c : compact) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> APIJSON::encode(const nlohmann::ordered_json& value) { return encodeAny(value); }
std::optional<std::string> APIJSON::encode(const nlohmann::json& value) { return encodeAny(value); }

std::optional<std::size_t> APIJSON::firstTooDeep(std::string_view text, std::size_t maxDepth) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

std::string APIJSON::position(std::string_view text, std::size_t offset) {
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

std::optional<nlohmann::json> APIJSON::decode(std::string_view text, std::string* errorDescription) {
  // Checked before parsing: the parser's own recursion and memory grow with the depth.
  if (const auto deep = firstTooDeep(text, kMaxDepth)) {
    if (errorDescription) {
      *errorDescription = "the value is nested more than " + std::to_string(kMaxDepth) + " levels deep (at " +
                          position(text, *deep) + ")";
    }
    return std::nullopt;
  }
  auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_discarded()) return parsed;
  if (errorDescription) *errorDescription = describeSyntaxError(text);
  return std::nullopt;
}

std::string APIJSON::describeSyntaxError(std::string_view text) {
  // The parser's own message is written for its developers; find the place again and say it plainly.
  try {
    [[maybe_unused]] const auto parsed = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    const std::size_t consumed = e.byte;  // one past the character that stopped the parser
    const std::size_t at = consumed > 0 ? consumed - 1 : 0;
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return "the body holds no JSON value";
    if (consumed > text.size()) return "the text ends before the JSON value is complete (" + position(text, text.size()) + ")";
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

std::string APIJSON::timestamp(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::seconds>(time));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::optional<std::chrono::system_clock::time_point> APIJSON::parseTimestamp(std::string_view text) {
  const QDateTime parsed =
      QDateTime::fromString(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), Qt::ISODate);
  if (!parsed.isValid()) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

}  // namespace quorvel
