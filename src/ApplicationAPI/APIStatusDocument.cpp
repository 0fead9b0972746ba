#include "ApplicationAPI/APIStatusDocument.h"

#include "ApplicationAPI/APIJSON.h"
#include "ApplicationAPI/APIMeta.h"

namespace quorvel {

namespace {
constexpr std::string_view kStatusEnvelopeEnd = "}}";
}  // namespace

APIStatusDocument::APIStatusDocument(APIRecord fields, Clock::time_point started)
    : fields_(std::move(fields)), started_(started) {
  if (!fields_.is_object()) return;
  nlohmann::ordered_json envelope;
  envelope["data"] = fields_;
  auto encoded = APIJSON::encode(envelope);
  if (!encoded || !encoded->ends_with(kStatusEnvelopeEnd)) return;
  encoded->resize(encoded->size() - kStatusEnvelopeEnd.size());
  head_ = std::move(*encoded);
}

double APIStatusDocument::uptime(Clock::time_point now) const {
  return double(std::chrono::duration_cast<std::chrono::milliseconds>(now - started_).count()) / 1000.0;
}

APIRecord APIStatusDocument::record(Clock::time_point now) const {
  APIRecord record = fields_;
  record["uptime"] = uptime(now);
  return record;
}

HTTPResponse APIStatusDocument::response(Clock::time_point now) const {
  const auto meta = APIJSON::encode(nlohmann::ordered_json(APIMeta{APIJSON::timestamp(now), {}, {}, {}}));
  const auto seconds = APIJSON::encode(nlohmann::ordered_json(uptime(now)));
  if (!head_ || !meta || !seconds) {
    nlohmann::ordered_json envelope;
    envelope["data"] = record(now);
    envelope["meta"] = APIMeta{APIJSON::timestamp(now), std::nullopt, std::nullopt, std::nullopt};
    return HTTPResponse::encodeJSON(envelope);
  }
  constexpr std::string_view kUptime = "\"uptime\":";
  constexpr std::string_view kMeta = "},\"meta\":";
  std::string body;
  body.reserve(head_->size() + 1 + kUptime.size() + seconds->size() + kMeta.size() + meta->size() + 1);
  body.append(*head_);
  if (!fields_.empty()) body.push_back(',');
  body.append(kUptime).append(*seconds).append(kMeta).append(*meta).push_back('}');
  HTTPResponse response;
  response.headers.add("Content-Type", std::string(HTTPResponse::kJSONContentType));
  response.body = std::move(body);
  return response;
}

}  // namespace quorvel
