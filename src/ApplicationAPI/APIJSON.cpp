#include "ApplicationAPI/APIJSON.h"

#include "CommonHelpers/JsonSyntaxError.h"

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

std::optional<nlohmann::json> APIJSON::decode(std::string_view text, std::string* errorDescription) {
  // Checked before parsing: the parser's own recursion and memory grow with the depth.
  if (const auto deep = firstTooDeep(text, kMaxDepth)) {
    if (errorDescription) {
      *errorDescription = "the value is nested more than " + std::to_string(kMaxDepth) + " levels deep (at " +
                          JsonSyntaxError::position(text, *deep) + ")";
    }
    return std::nullopt;
  }
  auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    if (errorDescription) *errorDescription = JsonSyntaxError::describe(text);
    return std::nullopt;
  }
  // The parser keeps the last of a key given twice; the sender may have meant the first.
  if (auto repeated = JsonSyntaxError::duplicateKey(text)) {
    if (errorDescription) *errorDescription = std::move(*repeated);
    return std::nullopt;
  }
  return parsed;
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
  // The clock counts nanoseconds in 64 bits (1677 to 2262); a time beyond either end is that end,
  // so that a filter from a far date still keeps nothing, or everything, instead of wrapping.
  using Clock = std::chrono::system_clock;
  constexpr auto kLimitMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration::max()).count();
  const qint64 ms = parsed.toMSecsSinceEpoch();
  if (ms >= kLimitMs) return Clock::time_point::max();
  if (ms <= -kLimitMs) return Clock::time_point::min();
  return Clock::time_point(std::chrono::milliseconds(ms));
}

}  // namespace quorvel
