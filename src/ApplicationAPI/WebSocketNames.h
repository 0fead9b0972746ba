/*
 * Holds the stream, event and action names that clients and server exchange. They are part of the
 * wire format: changing a value breaks existing clients, even though the code still compiles.
 */
#pragma once

#include <array>
#include <string_view>

namespace quorvel {

// Names carried as plain strings by events and commands of the event channel.
namespace WebSocketStream {
inline constexpr std::string_view transcript = "transcript";
inline constexpr std::string_view status = "status";
inline constexpr std::string_view automation = "automation";
inline constexpr std::string_view activity = "activity";
// Subscribe accepts just these names and the welcome message lists them in this order. A new
// stream must be added here, with the array size raised, or clients are told it is unknown.
inline constexpr std::array<std::string_view, 4> all = {transcript, status, automation, activity};
}  // namespace WebSocketStream

namespace WebSocketEventName {
// The part before the dot repeats the name of the stream the event is sent on.
inline constexpr std::string_view transcriptAdded = "transcript.added";
inline constexpr std::string_view transcriptUpdated = "transcript.updated";
inline constexpr std::string_view transcriptCleared = "transcript.cleared";
inline constexpr std::string_view channelSelected = "status.channelSelected";
inline constexpr std::string_view configurationChanged = "status.configurationChanged";
inline constexpr std::string_view channelStateChanged = "status.channelStateChanged";
inline constexpr std::string_view automationTriggered = "automation.triggered";
inline constexpr std::string_view automationCompleted = "automation.completed";
inline constexpr std::string_view activityAdded = "activity.added";
}  // namespace WebSocketEventName

namespace WebSocketAction {
inline constexpr std::string_view subscribe = "subscribe";
inline constexpr std::string_view unsubscribe = "unsubscribe";
inline constexpr std::string_view filter = "filter";
inline constexpr std::string_view pong = "pong";
}  // namespace WebSocketAction

}  // namespace quorvel
