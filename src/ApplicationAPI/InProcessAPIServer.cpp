#include "ApplicationAPI/InProcessAPIServer.h"

#include "ApplicationAPI/HTTPConnection.h"
#include "ApplicationAPI/InMemoryStream.h"

#include <boost/asio/executor_work_guard.hpp>

namespace quorvel {

InProcessAPIServer::InProcessAPIServer(std::shared_ptr<APIDataSource> dataSource, APIConfiguration configuration,
                                       std::shared_ptr<const APIResourceHandlers> resources) {
  auto gate = std::make_shared<APIExecutorGate>(loop_);
  context_ = std::make_shared<APIConnectionContext>(APIConnectionContext{
      std::make_shared<const APIRouter>(std::move(dataSource), std::move(configuration), std::move(resources)),
      APIRequestCallback{}, std::make_shared<SSEManager>(loop_, gate), std::make_shared<WebSocketManager>(loop_, gate),
      gate, std::make_shared<APIConnectionRegistry>(), HostHeaderCheck::forThisMachine()});
}

InProcessAPIServer::~InProcessAPIServer() {
  context_->gate->close();
  context_->webSocketManager->shutDown();
  context_->registry->takeAll();
}

std::string InProcessAPIServer::exchange(std::string sent, std::size_t readSize) {
  auto bytes = std::make_shared<InMemoryStream::Bytes>();
  bytes->input = std::move(sent);
  bytes->readSize = readSize;
  loop_.restart();
  {
    const auto work = boost::asio::make_work_guard(loop_);
    std::make_shared<HTTPConnection<InMemoryStream>>(InMemoryStream(loop_, bytes), context_)->start();
    // A connection stays registered until it has closed; its answer may come from elsewhere.
    while (context_->registry->size() > 0) loop_.run_one();
  }
  // What the closing left behind (timers that were cancelled, the managers' last work).
  loop_.poll();
  return std::move(bytes->output);
}

}  // namespace quorvel
