#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// A client's command: {"action", optional "stream", "channelId", "automationId"}.
struct WebSocketCommand {
  std::string action;
  std::optional<std::string> stream;
  std::optional<std::string> channelId;
  std::optional<std::string> automationId;

  // None when the text is not a JSON object, has no string "action", or a member of the
  // wrong type; null counts as absent and other members are ignored.
  static std::optional<WebSocketCommand> decode(std::string_view text);

  bool operator==(const WebSocketCommand&) const = default;
};

void to_json(nlohmann::ordered_json& j, const WebSocketCommand& command);

}  // namespace quorvel
