/*
 * Builds the welcome message and converts server messages to and from JSON. Optional members are
 * left out when empty, and on reading a missing one and a null one both count as empty.
 */
#include "ApplicationAPI/WebSocketServerMessage.h"

#include "ApplicationAPI/WebSocketNames.h"

namespace quorvel {

WebSocketServerMessage WebSocketServerMessage::welcome() {
  std::vector<std::string> streams(WebSocketStream::all.begin(), WebSocketStream::all.end());
  return {"welcome", std::string("Connected to Quorvel WebSocket API"), std::move(streams)};
}

void to_json(nlohmann::ordered_json& j, const WebSocketServerMessage& message) {
  j = nlohmann::ordered_json{{"type", message.type}};
  // A ping, which has neither optional member, becomes {"type":"ping"}.
  if (message.message) j["message"] = *message.message;
  if (message.streams) j["streams"] = *message.streams;
}

void from_json(const nlohmann::json& j, WebSocketServerMessage& message) {
  message.type = j.at("type").get<std::string>();
  // Reset first, so a reused object keeps no text or streams from an earlier message.
  message.message.reset();
  message.streams.reset();
  if (j.contains("message") && !j["message"].is_null()) message.message = j["message"].get<std::string>();
  if (j.contains("streams") && !j["streams"].is_null()) {
    message.streams = j["streams"].get<std::vector<std::string>>();
  }
}

}  // namespace quorvel
