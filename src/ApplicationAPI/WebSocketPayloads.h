/*
 * Defines the data objects of events that are not built from a ready-made record, with their JSON
 * conversions. Writing uses ordered_json, so members appear in the order given here; reading
 * throws on a missing required member or a wrong type.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quorvel {

// Data of "transcript.cleared": {} for every channel, {"channelId"} for one.
struct ClearedPayload {
  std::optional<std::string> channelId;
  bool operator==(const ClearedPayload&) const = default;
};

// Data of "automation.triggered".
struct TriggeredPayload {
  std::string automationId;
  std::string automationName;
  bool operator==(const TriggeredPayload&) const = default;
};

// Data of "automation.completed".
struct CompletedPayload {
  std::string automationId;
  std::string automationName;
  // The default serves payloads built in code; from_json requires the member.
  bool success = true;
  bool operator==(const CompletedPayload&) const = default;
};

inline void to_json(nlohmann::ordered_json& j, const ClearedPayload& p) {
  // A fresh JSON value is null, so without this line a payload with no channel would be written as
  // null instead of {}.
  j = nlohmann::ordered_json::object();
  if (p.channelId) j["channelId"] = *p.channelId;
}
inline void from_json(const nlohmann::json& j, ClearedPayload& p) {
  // Clears a value left from earlier use, since a missing or null member assigns nothing below.
  p.channelId.reset();
  if (j.contains("channelId") && !j["channelId"].is_null()) p.channelId = j["channelId"].get<std::string>();
}
inline void to_json(nlohmann::ordered_json& j, const TriggeredPayload& p) {
  j = nlohmann::ordered_json{{"automationId", p.automationId}, {"automationName", p.automationName}};
}
inline void from_json(const nlohmann::json& j, TriggeredPayload& p) {
  p.automationId = j.at("automationId").get<std::string>();
  p.automationName = j.at("automationName").get<std::string>();
}
inline void to_json(nlohmann::ordered_json& j, const CompletedPayload& p) {
  j = nlohmann::ordered_json{
      {"automationId", p.automationId}, {"automationName", p.automationName}, {"success", p.success}};
}
inline void from_json(const nlohmann::json& j, CompletedPayload& p) {
  p.automationId = j.at("automationId").get<std::string>();
  p.automationName = j.at("automationName").get<std::string>();
  p.success = j.at("success").get<bool>();
}

}  // namespace quorvel
