#include "ApplicationAPI/APIStatusDocument.h"

#include "ApplicationAPI/APIJSON.h"
#include "ApplicationAPI/APIMeta.h"

#include <array>
#include <charconv>
#include <cmath>

namespace quorvel {

namespace {
constexpr std::string_view kStatusEnvelopeEnd = "}}";
}  // namespace

APIStatusDocument::APIStatusDocument(APIStatus status, Clock::time_point started)
    : status_(std::move(status)), started_(started) {
  // The record's JSON without its uptime, which its writer puts last.
  nlohmann::ordered_json envelope;
  envelope["data"] = status_;
  envelope["data"].erase("uptime");
  auto encoded = APIJSON::encode(envelope);
  if (!encoded || !encoded->ends_with(kStatusEnvelopeEnd)) return;
  encoded->resize(encoded->size() - kStatusEnvelopeEnd.size());
  head_ = std::move(*encoded);
}

double APIStatusDocument::uptime(Clock::time_point now) const {
  return double(std::chrono::duration_cast<std::chrono::milliseconds>(now - started_).count()) / 1000.0;
}

APIStatus APIStatusDocument::record(Clock::time_point now) const {
  APIStatus record = status_;
  record.uptime = uptime(now);
  return record;
}

HTTPResponse APIStatusDocument::response(Clock::time_point now) const {
  const auto seconds = uptimeText(uptime(now));
  if (!head_ || !seconds) {
    nlohmann::ordered_json envelope;
    envelope["data"] = record(now);
    envelope["meta"] = APIMeta{APIJSON::timestamp(now), std::nullopt, std::nullopt, std::nullopt};
    return HTTPResponse::encodeJSON(envelope);
  }
  // The rest of the envelope: the uptime, then a meta holding only the time stamp, whose text
  // ("YYYY-MM-DDTHH:MM:SSZ") needs no escaping.
  constexpr std::string_view kUptime = "\"uptime\":";
  constexpr std::string_view kMeta = "},\"meta\":{\"timestamp\":\"";
  constexpr std::string_view kEnd = "\"}}";
  const std::string stamp = APIJSON::timestamp(now);
  std::string body;
  body.reserve(head_->size() + 1 + kUptime.size() + seconds->size() + kMeta.size() + stamp.size() + kEnd.size());
  body.append(*head_).push_back(',');
  body.append(kUptime).append(*seconds).append(kMeta).append(stamp).append(kEnd);
  HTTPResponse response;
  response.headers.add("Content-Type", std::string(HTTPResponse::kJSONContentType));
  response.body = std::move(body);
  return response;
}

std::optional<std::string> APIStatusDocument::uptimeText(double seconds) {
  // JSON numbers as the encoder writes them: the shortest digits that read back the same, in
  // fixed notation with at least one decimal; far beyond any uptime it writes exponents.
  constexpr double kFixedNotationBound = 1e15;
  if (!std::isfinite(seconds) || std::abs(seconds) >= kFixedNotationBound ||
      (seconds != 0 && std::abs(seconds) < 1e-4)) {
    return std::nullopt;
  }
  std::array<char, 64> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), seconds,
                                          std::chars_format::fixed);
  if (error != std::errc()) return std::nullopt;
  std::string text(digits.data(), end);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace quorvel
