#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quorvel {

// An event pushed to subscribers: {"stream","event","data","timestamp"}; `data` is the
// payload's own JSON.
struct WebSocketEvent {
  std::string stream;
  std::string event;
  nlohmann::ordered_json data;
  std::string timestamp;

  // Stamped now when no timestamp is given.
  static WebSocketEvent make(std::string stream, std::string event, nlohmann::ordered_json data,
                             std::optional<std::string> timestamp = std::nullopt);

  bool operator==(const WebSocketEvent&) const = default;
};

void to_json(nlohmann::ordered_json& j, const WebSocketEvent& event);
void from_json(const nlohmann::json& j, WebSocketEvent& event);

}  // namespace quorvel
