/*
 * Runs the API's connection code over in-memory bytes, in the caller's thread. accept starts an
 * HTTPConnection on a new Bytes object and returns that object, through which the caller passes
 * input and collects output. The loop turns only in runUntilIdle, which send uses to keep a
 * connection open, and in runUntilClosed, which follows the end of input. A Connection holds a
 * plain reference, so the server must outlive it.
 */
#include "ApplicationAPI/InProcessAPIServer.h"

#include "ApplicationAPI/HTTPConnection.h"

#include <boost/asio/executor_work_guard.hpp>

namespace quorvel {

InProcessAPIServer::InProcessAPIServer(std::shared_ptr<APIDataSource> dataSource, APIConfiguration configuration,
                                       std::shared_ptr<const APIResourceHandlers> resources) {
  // Both managers and the context share this one gate, so the single close in the destructor
  // reaches them all.
  auto gate = std::make_shared<APIExecutorGate>(loop_);
  auto hostCheck = HostHeaderCheck::forThisMachine();
  OriginCheck originCheck(false);
  context_ = std::make_shared<APIConnectionContext>(APIConnectionContext{
      std::make_shared<const APIRouter>(std::move(dataSource), std::move(configuration), std::move(resources)),
      APIRequestCallback{}, std::make_shared<SSEManager>(loop_, gate), std::make_shared<WebSocketManager>(loop_, gate),
      gate, std::make_shared<APIConnectionRegistry>(), std::move(hostCheck), std::move(originCheck)});
}

InProcessAPIServer::~InProcessAPIServer() {
  context_->gate->close();
  context_->webSocketManager->shutDown();
  context_->registry->takeAll();
}

std::shared_ptr<InMemoryStream::Bytes> InProcessAPIServer::accept() {
  auto bytes = std::make_shared<InMemoryStream::Bytes>();
  std::make_shared<HTTPConnection<InMemoryStream>>(InMemoryStream(loop_, bytes), context_)->start();
  return bytes;
}

void InProcessAPIServer::runUntilIdle() {
  // A loop that has run out of work stays stopped, and poll would return at once without this
  // restart.
  loop_.restart();
  loop_.poll();
}

void InProcessAPIServer::runUntilClosed() {
  loop_.restart();
  {
    // With no handler queued, run_one would return at once and the while would spin; the guard
    // makes it sleep until something is posted.
    const auto work = boost::asio::make_work_guard(loop_);
    // A connection stays registered until it has closed; its answer may come from elsewhere.
    while (context_->registry->size() > 0) loop_.run_one();
  }
  // What the closing left behind (timers that were cancelled, the managers' last work).
  loop_.poll();
}

std::string InProcessAPIServer::exchange(std::string sent, std::size_t readSize) {
  const auto bytes = accept();
  bytes->readSize = readSize;
  bytes->input = std::move(sent);
  bytes->end();
  runUntilClosed();
  return std::move(bytes->output);
}

std::unique_ptr<InProcessAPIServer::Connection> InProcessAPIServer::connect() {
  return std::make_unique<Connection>(*this, accept());
}

InProcessAPIServer::Connection::Connection(InProcessAPIServer& server, std::shared_ptr<InMemoryStream::Bytes> bytes)
    : server_(server), bytes_(std::move(bytes)) {}

InProcessAPIServer::Connection::~Connection() {
  bytes_->end();
  server_.runUntilClosed();
}

std::string InProcessAPIServer::Connection::send(std::string_view sent, std::size_t readSize) {
  bytes_->readSize = readSize;
  bytes_->more(sent);
  server_.runUntilIdle();
  // Leaves the buffer empty, so the next send returns only what is written after this point.
  return std::exchange(bytes_->output, {});
}

}  // namespace quorvel
