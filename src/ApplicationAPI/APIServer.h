#pragma once

#include "ApplicationAPI/APIConfiguration.h"
#include "ApplicationAPI/APIConnectionContext.h"
#include "ApplicationAPI/APIDataSource.h"
#include "ApplicationAPI/APIResourceHandlers.h"
#include "ApplicationAPI/APIServerStartupError.h"
#include "ApplicationAPI/SSEManager.h"
#include "ApplicationAPI/WebSocketManager.h"

#include <tl/expected.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace boost::asio::ssl {
class context;
}

namespace quorvel {

// The local API server: listens on the configured address, serves HTTP/1.1 requests
// through the router, event streams and the WebSocket event channel, on two event-loop
// threads of its own. Start and stop from one thread (the application's main thread);
// the stream managers may be called from any thread.
class APIServer {
 public:
  struct Options {
    std::chrono::milliseconds heartbeatInterval = std::chrono::seconds(30);
    // Answers of the REST resources; none answers them 501.
    std::shared_ptr<const APIResourceHandlers> resources;
    // What the connections' request deadlines read and wait on.
    std::shared_ptr<StrandClock> clock = StrandClock::system();
  };

  APIServer(std::shared_ptr<APIDataSource> dataSource, APIConfiguration configuration,
            APIRequestCallback onRequest = {});
  APIServer(std::shared_ptr<APIDataSource> dataSource, APIConfiguration configuration,
            APIRequestCallback onRequest, Options options);
  ~APIServer();

  APIServer(const APIServer&) = delete;
  APIServer& operator=(const APIServer&) = delete;

  // Binds and starts serving; returns once bound. Does nothing while running.
  tl::expected<void, APIServerStartupError> start();
  // Stops listening, closes every connection and ends the event loops. Does nothing
  // while stopped.
  void stop();

  bool isRunning() const { return running_; }
  std::optional<std::uint16_t> boundPort() const;
  const APIConfiguration& configuration() const { return configuration_; }

  // A transcript entry record for WebSocket and event-stream clients: "transcript.added"
  // the first time it is announced, "transcript.updated" after that.
  void publishTranscriptEntry(APIRecord entry, bool added);
  // A clear of one channel's transcript, or of all when none is given, for both kinds of client.
  void publishTranscriptCleared(std::optional<std::string> channelId);

  WebSocketManager& webSocketManager() { return *webSocketManager_; }
  SSEManager& sseManager() { return *sseManager_; }
  // Open connections of every kind.
  std::size_t connectionCount() const { return registry_->size(); }
  // How many may be open at once in this run: the configured cap, kept to half of the
  // process's descriptor limit.
  std::size_t connectionCap() const { return connectionCap_; }
  // How many of those one remote address may hold in this run.
  std::size_t connectionBoundPerAddress() const { return connectionBoundPerAddress_; }
  // How many event streams and WebSockets one remote address may hold, apart from the above.
  std::size_t streamBoundPerAddress() const { return streamBoundPerAddress_; }

 private:
  struct Listener;

  void accept();
  void cleanUpAfterFailedStart();
  void joinThreads();

  // First, so it goes last: everything below may still hold work of the loop. Every server
  // thread runs this one loop, so whichever is free takes the next ready connection and a
  // thread held up by other work on its core holds up no connection; each connection, the
  // listener and the stream managers keep their work in order on strands of their own.
  std::unique_ptr<boost::asio::io_context> loop_;
  std::shared_ptr<APIExecutorGate> gate_;
  std::shared_ptr<APIDataSource> dataSource_;
  APIConfiguration configuration_;
  APIRequestCallback onRequest_;
  Options options_;
  std::shared_ptr<WebSocketManager> webSocketManager_;
  std::shared_ptr<SSEManager> sseManager_;
  std::shared_ptr<APIConnectionRegistry> registry_;
  std::shared_ptr<const APIConnectionContext> context_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  std::unique_ptr<Listener> listener_;
  std::vector<std::thread> threads_;
  std::atomic<bool> running_{false};
  // Shared with the connections, whose answers end them once it is set.
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> boundPort_{-1};
  std::size_t connectionCap_ = 0;
  std::size_t connectionBoundPerAddress_ = 0;
  std::size_t streamBoundPerAddress_ = 0;
};

}  // namespace quorvel
