/*
 * Converts WebSocket commands between JSON text and a struct with one required action and three
 * optional strings. Decoding checks only the types of the fields; whether the action is a known
 * one is left to the caller.
 */
#include "ApplicationAPI/WebSocketCommand.h"

#include "ApplicationAPI/APIJSON.h"

namespace quorvel {

namespace {

// False when present with a type other than string or null.
bool readOptional(const nlohmann::json& object, const char* name, std::optional<std::string>& out) {
  // A missing field and an explicit null both leave out unset and count as success.
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::optional<WebSocketCommand> WebSocketCommand::decode(std::string_view text) {
  auto parsed = APIJSON::decode(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto action = parsed->find("action");
  if (action == parsed->end() || !action->is_string()) return std::nullopt;
  WebSocketCommand command;
  command.action = action->get<std::string>();
  // One wrong type rejects the whole command: {"action":"x","stream":5} gives nullopt, not a
  // command without a stream.
  if (!readOptional(*parsed, "stream", command.stream) || !readOptional(*parsed, "channelId", command.channelId) ||
      !readOptional(*parsed, "automationId", command.automationId)) {
    return std::nullopt;
  }
  return command;
}

void to_json(nlohmann::ordered_json& j, const WebSocketCommand& command) {
  j = nlohmann::ordered_json{{"action", command.action}};
  // Unset fields are left out rather than written as null; decode reads both alike.
  if (command.stream) j["stream"] = *command.stream;
  if (command.channelId) j["channelId"] = *command.channelId;
  if (command.automationId) j["automationId"] = *command.automationId;
}

}  // namespace quorvel
