/*
 * Tracks what each client has subscribed to and turns changes in the server's data into events for
 * them. Registrations, commands and broadcasts post their work through the gate to one strand,
 * where the connection map is read and changed without a lock; `registered_` mirrors its size for
 * other threads. The specific broadcast methods wrap a record in an event, choose its stream, name
 * and filter keys, and hand it to `broadcast`, which encodes it once and gives matching clients
 * the same text. Clients are held weakly, so an entry here does not keep a session alive.
 */
#include "ApplicationAPI/WebSocketManager.h"

#include "ApplicationAPI/APIJSON.h"

#include <boost/asio/dispatch.hpp>
#include "ApplicationAPI/WebSocketNames.h"
#include "ApplicationAPI/WebSocketPayloads.h"
#include "ApplicationAPI/WebSocketServerMessage.h"

#include <algorithm>

namespace quorvel {

namespace {

// None when the member is missing or not a string. An entry without a usable channelId therefore
// gets no channel key and passes channel filters.
std::optional<std::string> stringMember(const APIRecord& record, const char* name) {
  if (auto it = record.find(name); it != record.end() && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

bool isKnownStream(const std::string& name) {
  return std::find(WebSocketStream::all.begin(), WebSocketStream::all.end(), name) != WebSocketStream::all.end();
}

}  // namespace

WebSocketManager::WebSocketManager(boost::asio::io_context& io, std::shared_ptr<APIExecutorGate> gate,
                                   std::chrono::milliseconds heartbeatInterval)
    : io_(io), strand_(boost::asio::make_strand(io)), gate_(std::move(gate)), heartbeatInterval_(heartbeatInterval) {}

WebSocketManager::~WebSocketManager() = default;

// Queued work holds the manager weakly: if it is destroyed first, the work is dropped silently.
// The manager must be owned by a shared_ptr, or the weak pointer is empty and nothing runs.
template <typename F>
void WebSocketManager::onStrand(F f) {
  // Straight onto the strand, so events posted by one thread keep their order.
  gate_->post(strand_, [weak = weak_from_this(), f = std::move(f)]() mutable {
    if (auto self = weak.lock()) f(*self);
  });
}

// Call on the strand. A message that cannot be encoded, or whose client is gone, is dropped; the
// connection's entry stays until removeConnection erases it.
void WebSocketManager::reply(Connection& connection, const nlohmann::ordered_json& message) {
  auto text = APIJSON::encode(message);
  if (!text) return;
  if (auto client = connection.client.lock()) client->send(std::make_shared<const std::string>(std::move(*text)));
}

void WebSocketManager::addConnection(std::string id, std::weak_ptr<EventStreamClient> client) {
  onStrand([id = std::move(id), client = std::move(client)](WebSocketManager& self) mutable {
    Connection& connection = self.connections_[id];
    // Assigning the whole entry means an id registered again starts afresh, without its earlier
    // subscriptions or filters.
    connection = Connection{std::move(client), {}, {}};
    self.registered_ = self.connections_.size();
    self.reply(connection, WebSocketServerMessage::welcome());
  });
}

void WebSocketManager::removeConnection(std::string id) {
  onStrand([id = std::move(id)](WebSocketManager& self) {
    self.connections_.erase(id);
    self.registered_ = self.connections_.size();
  });
}

void WebSocketManager::handleMessage(std::string connectionId, WebSocketCommand command) {
  onStrand([connectionId = std::move(connectionId), command = std::move(command)](WebSocketManager& self) {
    auto it = self.connections_.find(connectionId);
    // The connection may have been removed before its queued command ran; the command then gets no
    // answer.
    if (it == self.connections_.end()) return;
    Connection& connection = it->second;
    const std::string& action = command.action;
    if (action == WebSocketAction::subscribe) {
      if (!command.stream) return self.reply(connection, WebSocketServerMessage::error("Missing 'stream' field"));
      if (!isKnownStream(*command.stream)) {
        return self.reply(connection, WebSocketServerMessage::error("Unknown stream: " + *command.stream));
      }
      // Subscribing twice changes nothing but is acknowledged again, and a filter already set on
      // the stream stays in force.
      connection.subscriptions.insert(*command.stream);
      self.reply(connection, WebSocketServerMessage::subscribed(*command.stream));
    } else if (action == WebSocketAction::unsubscribe) {
      if (!command.stream) return self.reply(connection, WebSocketServerMessage::error("Missing 'stream' field"));
      // Neither the name nor an existing subscription is checked here, so unsubscribing from a
      // stream never subscribed to is acknowledged too. The filter goes along with the
      // subscription, so a later subscribe starts unfiltered.
      connection.subscriptions.erase(*command.stream);
      connection.filters.erase(*command.stream);
      self.reply(connection, WebSocketServerMessage::unsubscribed(*command.stream));
    } else if (action == WebSocketAction::filter) {
      if (!command.stream) return self.reply(connection, WebSocketServerMessage::error("Missing 'stream' field"));
      if (!connection.subscriptions.contains(*command.stream)) {
        return self.reply(connection, WebSocketServerMessage::error("Not subscribed to stream: " + *command.stream));
      }
      // Replaces the whole filter instead of merging. After a filter with channelId "a", one with
      // just automationId "x" lifts the channel restriction, and one with neither id lets
      // everything through.
      connection.filters[*command.stream] = SubscriptionFilter{command.channelId, command.automationId};
      self.reply(connection, WebSocketServerMessage::filtered(*command.stream));
    } else if (action == WebSocketAction::pong) {
      // Answers to pings are not tracked.
    } else {
      self.reply(connection, WebSocketServerMessage::error("Unknown action: " + action));
    }
  });
}

void WebSocketManager::broadcast(WebSocketEvent event, std::optional<std::string> channelKey,
                                 std::optional<std::string> automationKey) {
  // Most events of a busy server have nobody to go to: they cost nothing then.
  if (!hasConnections()) return;
  onStrand([event = std::move(event), channelKey = std::move(channelKey),
            automationKey = std::move(automationKey)](WebSocketManager& self) {
    // Encoded once for all recipients, which share the one immutable string. If encoding fails,
    // nobody gets the event.
    auto encoded = APIJSON::encode(nlohmann::ordered_json(event));
    if (!encoded) return;
    auto text = std::make_shared<const std::string>(std::move(*encoded));
    for (auto& [id, connection] : self.connections_) {
      if (!connection.subscriptions.contains(event.stream)) continue;
      if (auto f = connection.filters.find(event.stream); f != connection.filters.end()) {
        const SubscriptionFilter& filter = f->second;
        // An id restricts only events that carry the matching key. With channelId "a" in the
        // filter, an event keyed "b" is skipped, while one keyed "a" or without a channel key
        // passes on to the automation test; both tests must pass.
        if (filter.channelId && channelKey && *filter.channelId != *channelKey) continue;
        if (filter.automationId && automationKey && *filter.automationId != *automationKey) continue;
      }
      if (auto client = connection.client.lock()) client->send(text);
    }
  });
}

void WebSocketManager::startHeartbeat() {
  onStrand([](WebSocketManager& self) {
    // A repeated start leaves the pending wait and its expiry alone.
    if (self.heartbeatRunning_) return;
    self.heartbeatRunning_ = true;
    // Built on the strand, so the wait's handler also runs there and may use the connection map
    // without a lock.
    if (!self.heartbeat_) self.heartbeat_ = std::make_unique<boost::asio::steady_timer>(self.strand_);
    self.armHeartbeat();
  });
}

void WebSocketManager::armHeartbeat() {
  heartbeat_->expires_after(heartbeatInterval_);
  // The weak pointer lets the manager be destroyed while a wait is pending. The next interval is
  // counted from after the pings are handed out, not from the previous expiry.
  heartbeat_->async_wait([weak = weak_from_this()](boost::system::error_code) {
    auto self = weak.lock();
    if (!self) return;
    self->sendHeartbeat();
    if (self->heartbeatRunning_ && self->heartbeat_) self->armHeartbeat();
  });
}

void WebSocketManager::stopHeartbeat() {
  onStrand([](WebSocketManager& self) {
    self.heartbeatRunning_ = false;
    if (self.heartbeat_) self.heartbeat_->cancel();
  });
}

void WebSocketManager::sendHeartbeat() {
  // Runs on the strand (from the timer) or is posted there.
  if (!strand_.running_in_this_thread()) {
    onStrand([](WebSocketManager& self) { self.sendHeartbeat(); });
    return;
  }
  for (auto& [id, connection] : connections_) reply(connection, WebSocketServerMessage::ping());
}

// Works on the calling thread instead of the strand, so no strand work may be using the heartbeat
// at the same time.
void WebSocketManager::shutDown() {
  heartbeatRunning_ = false;
  heartbeat_.reset();
}

void WebSocketManager::broadcastEntry(std::string_view event, APIRecord entry) {
  // Must be read before the entry is moved into the event below.
  auto channel = stringMember(entry, "channelId");
  broadcast(WebSocketEvent::make(std::string(WebSocketStream::transcript), std::string(event), std::move(entry)),
            std::move(channel), std::nullopt);
}

void WebSocketManager::broadcastTranscriptAdded(APIRecord entry) {
  broadcastEntry(WebSocketEventName::transcriptAdded, std::move(entry));
}

void WebSocketManager::broadcastTranscriptUpdated(APIRecord entry) {
  broadcastEntry(WebSocketEventName::transcriptUpdated, std::move(entry));
}

// Without a channelId the event has an empty object as data and no key, so it reaches transcript
// subscribers whatever their filter. With "a" it skips those filtering on another channel.
void WebSocketManager::broadcastTranscriptCleared(std::optional<std::string> channelId) {
  broadcast(WebSocketEvent::make(std::string(WebSocketStream::transcript),
                                 std::string(WebSocketEventName::transcriptCleared),
                                 nlohmann::ordered_json(ClearedPayload{channelId})),
            channelId, std::nullopt);
}

// No item means the selection is empty: the event is still sent, with null as its data.
void WebSocketManager::broadcastChannelSelected(std::optional<APIRecord> item) {
  broadcast(WebSocketEvent::make(std::string(WebSocketStream::status),
                                 std::string(WebSocketEventName::channelSelected),
                                 item ? std::move(*item) : APIRecord(nullptr)),
            std::nullopt, std::nullopt);
}

// Status events sent from here carry no keys, so a client's filter on the status stream is
// acknowledged but holds none of them back.
void WebSocketManager::broadcastConfigurationChanged(APIRecord configuration) {
  broadcast(WebSocketEvent::make(std::string(WebSocketStream::status),
                                 std::string(WebSocketEventName::configurationChanged), std::move(configuration)),
            std::nullopt, std::nullopt);
}

void WebSocketManager::broadcastChannelStateChanged(APIRecord channel) {
  broadcast(WebSocketEvent::make(std::string(WebSocketStream::status),
                                 std::string(WebSocketEventName::channelStateChanged), std::move(channel)),
            std::nullopt, std::nullopt);
}

void WebSocketManager::broadcastAutomationTriggered(std::string automationId, std::string automationName) {
  // The id is needed twice: it is copied into the payload here and moved out as the filter key
  // afterwards.
  auto data = nlohmann::ordered_json(TriggeredPayload{automationId, std::move(automationName)});
  broadcast(WebSocketEvent::make(std::string(WebSocketStream::automation),
                                 std::string(WebSocketEventName::automationTriggered), std::move(data)),
            std::nullopt, std::move(automationId));
}

// A failed run is announced under the same event name; clients tell the outcome from `success` in
// the data.
void WebSocketManager::broadcastAutomationCompleted(std::string automationId, std::string automationName,
                                                    bool success) {
  auto data = nlohmann::ordered_json(CompletedPayload{automationId, std::move(automationName), success});
  broadcast(WebSocketEvent::make(std::string(WebSocketStream::automation),
                                 std::string(WebSocketEventName::automationCompleted), std::move(data)),
            std::nullopt, std::move(automationId));
}

void WebSocketManager::broadcastActivityAdded(APIRecord entry) {
  broadcast(WebSocketEvent::make(std::string(WebSocketStream::activity),
                                 std::string(WebSocketEventName::activityAdded), std::move(entry)),
            std::nullopt, std::nullopt);
}

// The callback runs on the strand, so a slow one delays commands and broadcasts. It is not called
// if the manager is gone by then.
void WebSocketManager::connectionCount(std::function<void(std::size_t)> reply) {
  onStrand([reply = std::move(reply)](WebSocketManager& self) { reply(self.connections_.size()); });
}

}  // namespace quorvel
