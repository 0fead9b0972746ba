#pragma once

#include "ApplicationAPI/APIConnectionRegistry.h"
#include "ApplicationAPI/APIExecutorGate.h"
#include "ApplicationAPI/APIRouter.h"
#include "ApplicationAPI/HostHeaderCheck.h"
#include "ApplicationAPI/OriginCheck.h"
#include "ApplicationAPI/SSEManager.h"
#include "ApplicationAPI/WebSocketManager.h"
#include "NetworkUtility/StrandClock.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace quorvel {

// Told of every answered request: method, target as received, status. Any thread.
using APIRequestCallback = std::function<void(const std::string& method, const std::string& target, int status)>;

// What every connection of one server run shares; fixed at start.
struct APIConnectionContext {
  std::shared_ptr<const APIRouter> router;
  APIRequestCallback onRequest;
  std::shared_ptr<SSEManager> sseManager;
  std::shared_ptr<WebSocketManager> webSocketManager;
  std::shared_ptr<APIExecutorGate> gate;
  std::shared_ptr<APIConnectionRegistry> registry;
  HostHeaderCheck hostCheck;
  // Applied only while no key is asked for.
  OriginCheck originCheck;
  // What the connections' request deadlines read and wait on.
  std::shared_ptr<StrandClock> clock = StrandClock::system();
  // Event streams and WebSockets one remote address may hold at once.
  std::size_t streamBoundPerAddress = 256;
  // Set once the server begins to stop: every answer from then on ends its connection.
  std::shared_ptr<const std::atomic<bool>> stopping = std::make_shared<const std::atomic<bool>>(false);
};

}  // namespace quorvel
