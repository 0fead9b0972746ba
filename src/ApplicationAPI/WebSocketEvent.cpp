/*
 * Builds events and converts them to and from JSON; the timestamp is set when the event is made,
 * so subscribers to one event see the same time.
 */
#include "ApplicationAPI/WebSocketEvent.h"

#include "ApplicationAPI/APIJSON.h"

namespace quorvel {

WebSocketEvent WebSocketEvent::make(std::string stream, std::string event, nlohmann::ordered_json data,
                                    std::optional<std::string> timestamp) {
  return {std::move(stream), std::move(event), std::move(data),
          timestamp ? std::move(*timestamp) : APIJSON::timestampNow()};
}

void to_json(nlohmann::ordered_json& j, const WebSocketEvent& event) {
  j = nlohmann::ordered_json{
      {"stream", event.stream}, {"event", event.event}, {"data", event.data}, {"timestamp", event.timestamp}};
}

// Throws when a member is missing or a string member has another type; members read before that
// stay changed.
void from_json(const nlohmann::json& j, WebSocketEvent& event) {
  event.stream = j.at("stream").get<std::string>();
  event.event = j.at("event").get<std::string>();
  event.data = j.at("data");
  event.timestamp = j.at("timestamp").get<std::string>();
}

}  // namespace quorvel
