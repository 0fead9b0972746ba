/*
 * Converts APIMeta to and from JSON, leaving absent members out and fixing the written order
 * through ordered_json.
 */
#include "ApplicationAPI/APIMeta.h"

namespace quorvel {

void to_json(nlohmann::ordered_json& j, const APIMeta& meta) {
  j = nlohmann::ordered_json::object();
  j["timestamp"] = meta.timestamp;
  if (meta.requestId) j["requestId"] = *meta.requestId;
  if (meta.totalCount) j["totalCount"] = *meta.totalCount;
  if (meta.hasMore) j["hasMore"] = *meta.hasMore;
}

void from_json(const nlohmann::json& j, APIMeta& meta) {
  meta.timestamp = j.at("timestamp").get<std::string>();
  // contains() comes first because operator[] on a const json with a missing key is undefined
  // behaviour; a null value throws instead.
  meta.requestId = j.contains("requestId") ? std::optional(j["requestId"].get<std::string>()) : std::nullopt;
  meta.totalCount = j.contains("totalCount") ? std::optional(j["totalCount"].get<std::int64_t>()) : std::nullopt;
  meta.hasMore = j.contains("hasMore") ? std::optional(j["hasMore"].get<bool>()) : std::nullopt;
}

}  // namespace quorvel
