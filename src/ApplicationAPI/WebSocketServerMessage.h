/*
 * Gives the server's non-event messages one shape, told apart by `type`. The factories fill just
 * the members their type needs, and to_json leaves out the rest.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The server's own messages on the event channel: welcome, acknowledgements, errors, ping.
struct WebSocketServerMessage {
  std::string type;
  // Its meaning depends on `type`: the bare stream name in acknowledgements, readable text in
  // welcome and error.
  std::optional<std::string> message;
  // Set by `welcome` alone; the empty braces in the other factories mean no value, not an empty
  // list.
  std::optional<std::vector<std::string>> streams;

  static WebSocketServerMessage welcome();
  static WebSocketServerMessage subscribed(std::string_view stream) { return {"subscribed", std::string(stream), {}}; }
  static WebSocketServerMessage unsubscribed(std::string_view stream) {
    return {"unsubscribed", std::string(stream), {}};
  }
  static WebSocketServerMessage filtered(std::string_view stream) { return {"filtered", std::string(stream), {}}; }
  static WebSocketServerMessage error(std::string text) { return {"error", std::move(text), {}}; }
  static WebSocketServerMessage ping() { return {"ping", {}, {}}; }

  bool operator==(const WebSocketServerMessage&) const = default;
};

void to_json(nlohmann::ordered_json& j, const WebSocketServerMessage& message);
void from_json(const nlohmann::json& j, WebSocketServerMessage& message);

}  // namespace quorvel
