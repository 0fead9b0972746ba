#pragma once

#include "ApplicationAPI/APIDataSource.h"
#include "ApplicationAPI/APIExecutorGate.h"
#include "ApplicationAPI/EventStreamClient.h"
#include "ApplicationAPI/WebSocketCommand.h"
#include "ApplicationAPI/WebSocketEvent.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quorvel {

// The WebSocket clients of one server: their subscriptions and filters, the answers to
// their commands, the events pushed to them and the ping every heartbeat interval.
// Every operation may be called from any thread; its work runs on the manager's strand.
class WebSocketManager : public std::enable_shared_from_this<WebSocketManager> {
 public:
  struct SubscriptionFilter {
    std::optional<std::string> channelId;
    std::optional<std::string> automationId;
  };

  WebSocketManager(boost::asio::io_context& io, std::shared_ptr<APIExecutorGate> gate,
                   std::chrono::milliseconds heartbeatInterval = std::chrono::seconds(30));
  ~WebSocketManager();

  // Registers a connection with no subscriptions and sends it the welcome message.
  void addConnection(std::string id, std::weak_ptr<EventStreamClient> client);
  void removeConnection(std::string id);
  void handleMessage(std::string connectionId, WebSocketCommand command);
  void broadcast(WebSocketEvent event, std::optional<std::string> channelKey,
                 std::optional<std::string> automationKey);

  void startHeartbeat();
  // A wait in progress ends at once and sends one last ping.
  void stopHeartbeat();
  void sendHeartbeat();

  // Events; records are given in their JSON form.
  void broadcastTranscriptAdded(APIRecord entry);
  void broadcastTranscriptUpdated(APIRecord entry);
  void broadcastTranscriptCleared(std::optional<std::string> channelId);
  void broadcastChannelSelected(std::optional<APIRecord> item);
  void broadcastConfigurationChanged(APIRecord configuration);
  void broadcastChannelStateChanged(APIRecord channel);
  void broadcastAutomationTriggered(std::string automationId, std::string automationName);
  void broadcastAutomationCompleted(std::string automationId, std::string automationName, bool success);
  void broadcastActivityAdded(APIRecord entry);

  // True while any connection is registered; any thread. An event broadcast while this is
  // false is dropped at once.
  bool hasConnections() const { return registered_.load(std::memory_order_relaxed) > 0; }
  // Reports, on a server thread, how many connections are registered.
  void connectionCount(std::function<void(std::size_t)> reply);

  // Drops the heartbeat timer; the server calls it before its event loops go away.
  void shutDown();

 private:
  struct Connection {
    std::weak_ptr<EventStreamClient> client;
    std::set<std::string> subscriptions;
    std::map<std::string, SubscriptionFilter> filters;
  };

  template <typename F>
  void onStrand(F f);
  void reply(Connection& connection, const nlohmann::ordered_json& message);
  void armHeartbeat();
  void broadcastEntry(std::string_view event, APIRecord entry);

  boost::asio::io_context& io_;
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  std::shared_ptr<APIExecutorGate> gate_;
  std::chrono::milliseconds heartbeatInterval_;
  std::unique_ptr<boost::asio::steady_timer> heartbeat_;
  bool heartbeatRunning_ = false;
  std::map<std::string, Connection> connections_;
  // connections_.size(), for readers on other threads.
  std::atomic<std::size_t> registered_{0};
};

}  // namespace quorvel
