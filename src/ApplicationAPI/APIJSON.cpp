#include "ApplicationAPI/APIJSON.h"

#include <QDateTime>
#include <QString>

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
  const std::string compact = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // A "/" only ever occurs inside strings in JSON text, so every one can be escaped here.
  std::string out;
  out.reserve(compact.size() + 8);
  for (char c : compact) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> APIJSON::encode(const nlohmann::ordered_json& value) { return encodeAny(value); }
std::optional<std::string> APIJSON::encode(const nlohmann::json& value) { return encodeAny(value); }

std::optional<nlohmann::json> APIJSON::decode(std::string_view text, std::string* errorDescription) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    if (errorDescription) *errorDescription = e.what();
    return std::nullopt;
  }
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
