/*
 * Keeps the open event streams by id and writes each transcript event to those whose channel
 * filter lets it through. The public methods only queue work through onStrand; the map is touched
 * on the strand alone and so needs no lock. Both broadcasts encode their payload to JSON there and
 * end in write, which builds the event text once and shares it among the clients.
 */
#include "ApplicationAPI/SSEManager.h"

#include "ApplicationAPI/APIJSON.h"

#include <boost/asio/dispatch.hpp>

namespace quorvel {

SSEManager::SSEManager(boost::asio::io_context& io, std::shared_ptr<APIExecutorGate> gate)
    : strand_(boost::asio::make_strand(io)), gate_(std::move(gate)) {}

// Captures a weak pointer, so queued work neither keeps the manager alive nor runs after it is
// gone. The manager must be owned by a shared_ptr, or the lock finds nothing and the work is
// dropped.
template <typename F>
void SSEManager::onStrand(F f) {
  // Straight onto the strand, so events posted by one thread keep their order.
  gate_->post(strand_, [weak = weak_from_this(), f = std::move(f)]() mutable {
    if (auto self = weak.lock()) f(*self);
  });
}

void SSEManager::addConnection(std::string id, std::weak_ptr<EventStreamClient> client,
                               std::optional<std::string> channelFilter) {
  onStrand([id = std::move(id), client = std::move(client), channelFilter = std::move(channelFilter)](
               SSEManager& self) mutable {
    // Adding an id that is already registered replaces its client and filter.
    self.connections_[id] = Connection{std::move(client), std::move(channelFilter)};
  });
}

void SSEManager::removeConnection(std::string id) {
  onStrand([id = std::move(id)](SSEManager& self) { self.connections_.erase(id); });
}

void SSEManager::broadcast(std::string event, APIRecord entry) {
  onStrand([event = std::move(event), entry = std::move(entry)](SSEManager& self) {
    auto data = APIJSON::encode(entry);
    if (!data) return;
    std::optional<std::string> channel;
    if (auto it = entry.find("channelId"); it != entry.end() && it->is_string()) channel = it->get<std::string>();
    // An entry without a channel passes only unfiltered streams.
    self.write(event, *data, channel ? channel : std::optional<std::string>(std::string()));
  });
}

void SSEManager::broadcastTranscriptCleared(std::optional<std::string> channelId) {
  onStrand([channelId = std::move(channelId)](SSEManager& self) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    if (channelId) payload["channelId"] = *channelId;
    auto data = APIJSON::encode(payload);
    if (!data) return;
    self.write("transcript.cleared", *data, channelId);
  });
}

// No channel means every stream gets the event, as for a clear of all channels. An empty string is
// different: a stream filtered on "general" skips it, while an unfiltered one receives it.
void SSEManager::write(const std::string& event, const std::string& data, const std::optional<std::string>& channel) {
  // The blank line ends the event for the receiver, so data must be a single line.
  auto text = std::make_shared<const std::string>("event: " + event + "\ndata: " + data + "\n\n");
  for (const auto& [id, connection] : connections_) {
    if (channel && connection.channelFilter && *connection.channelFilter != *channel) continue;
    // A client that is gone is passed over; its entry stays until removeConnection and is still
    // counted by connectionCount.
    if (auto client = connection.client.lock()) client->send(text);
  }
}

void SSEManager::connectionCount(std::function<void(std::size_t)> reply) {
  onStrand([reply = std::move(reply)](SSEManager& self) { reply(self.connections_.size()); });
}

}  // namespace quorvel
