/*
 * Runs a local HTTP, event-stream and WebSocket endpoint on one Boost.Asio loop driven by two
 * threads. start() works out the limits, builds the context that connections share, binds, then
 * launches the threads and the accept loop. accept() either refuses a socket over a limit or hands
 * it to an HTTPConnection that is plain or TLS. The registry supplies the counts for those limits
 * and the list that stop() closes. Published transcript changes go to both stream managers. stop()
 * undoes a run in a fixed order and leaves the loop reusable for another start().
 */
#include "ApplicationAPI/APIServer.h"

#include "ApplicationAPI/HTTPConnection.h"
#include "ApplicationAPI/PeerAddress.h"
#include "ApplicationAPI/TLSUtility.h"
#include "Logging/Logging.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>

namespace quorvel {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct APIServer::Listener {
  explicit Listener(asio::io_context& loop)
      : acceptor(asio::make_strand(loop)), retry(acceptor.get_executor()), work(asio::make_work_guard(loop)) {}
  // Acceptor and retry timer share one strand, so their handlers never overlap even with two
  // threads in the loop.
  tcp::acceptor acceptor;
  // Paces accepting again after a failure such as running out of descriptors.
  asio::steady_timer retry;
  // Keeps run() from returning while nothing is pending, such as before the first accept is
  // posted. stop() must release it or the threads would not end by themselves.
  asio::executor_work_guard<asio::io_context::executor_type> work;
  // Threads still running their loop; stop waits for them with a bound.
  std::mutex mutex;
  std::condition_variable ended;
  // Guarded by the mutex once the threads exist.
  int runningThreads = 0;
};

namespace {
constexpr int kLoopThreads = 2;
constexpr auto kGracefulStopBound = std::chrono::seconds(3);


// With 500 configured and a soft limit of 256 the result is 128; with 100 configured it stays 100.
// A failed or unlimited lookup returns the configured number unchanged.
std::size_t effectiveCap(std::size_t configured) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return configured;
  // The rest of the process needs descriptors too.
  return std::max<std::size_t>(1, std::min<std::size_t>(configured, limit.rlim_cur / 2));
}

std::string tooManyConnectionsAnswer(const std::string& message) {
  return HTTPResponse::tooBusy(message).encodedForWire(false);
}

// Answers a connection over a bound with 503 and closes it at once.
void refuse(tcp::socket socket, const std::string& message) {
  // A fresh socket's send buffer is empty, so this short write does not block. Whatever the
  // client already sent is read first, so that the close does not reset the answer away.
  boost::system::error_code ec;
  // Non-blocking mode makes a read with nothing waiting fail at once instead of holding up the
  // acceptor's strand, on which this runs.
  socket.non_blocking(true, ec);
  asio::write(socket, asio::buffer(tooManyConnectionsAnswer(message)), ec);
  std::array<char, 4096> discard{};
  // Reads at most 16 times 4096 bytes, 65536 in all, so a client that keeps sending cannot hold
  // the accept loop here. The first error, "would block" included, ends it early.
  for (int i = 0; i < 16 && !ec; ++i) socket.read_some(asio::buffer(discard), ec);
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

}  // namespace

APIServer::APIServer(std::shared_ptr<APIDataSource> dataSource, APIConfiguration configuration,
                     APIRequestCallback onRequest)
    : APIServer(std::move(dataSource), std::move(configuration), std::move(onRequest), Options{}) {}

// The gate and both managers take the loop by reference, so loop_ has to be initialised before
// them. The heartbeat interval comes from the member options_, since the parameter has been moved
// from by then. Nothing is opened or started until start().
APIServer::APIServer(std::shared_ptr<APIDataSource> dataSource, APIConfiguration configuration,
                     APIRequestCallback onRequest, Options options)
    : loop_(std::make_unique<asio::io_context>(kLoopThreads)),
      gate_(std::make_shared<APIExecutorGate>(*loop_)),
      dataSource_(std::move(dataSource)),
      configuration_(std::move(configuration)),
      onRequest_(std::move(onRequest)),
      options_(std::move(options)),
      webSocketManager_(std::make_shared<WebSocketManager>(*loop_, gate_, options_.heartbeatInterval)),
      sseManager_(std::make_shared<SSEManager>(*loop_, gate_)),
      registry_(std::make_shared<APIConnectionRegistry>()) {}

// stop() comes first because it joins the threads, so the teardown after it does not race with
// handlers of the loop.
APIServer::~APIServer() {
  stop();
  gate_->close();
  webSocketManager_->shutDown();
  // Connections go while the loop's services still exist.
  registry_->takeAll();
  listener_.reset();
}

std::optional<std::uint16_t> APIServer::boundPort() const {
  // Read once, so that the test and the cast see the same value even if stop() resets it in
  // between.
  const int port = boundPort_;
  if (port < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

tl::expected<void, APIServerStartupError> APIServer::start() {
  if (running_) return {};
  // An io_context whose run() has ended stays stopped, and a later run() would return at once.
  // This makes a start after a stop work.
  loop_->restart();

  connectionCap_ = effectiveCap(configuration_.maxConnections);
  // The total cap is computed first because it is the upper limit here. With a cap of 128, a
  // configured 200 becomes 128 and 0 becomes 1.
  connectionBoundPerAddress_ = std::clamp<std::size_t>(configuration_.maxConnectionsPerAddress, 1, connectionCap_);
  streamBoundPerAddress_ = std::clamp<std::size_t>(configuration_.maxStreamsPerAddress, 1, connectionCap_);
  // A new flag for each run: connections left from an earlier run keep the old one, which stays
  // true. It must be made before the context that carries it.
  stopping_ = std::make_shared<std::atomic<bool>>(false);
  auto router = std::make_shared<const APIRouter>(dataSource_, configuration_, options_.resources);
  auto hostCheck = HostHeaderCheck::forThisMachine();
  // The same condition decides below whether a TLS context is made; keep the two alike, so that
  // the origin check is told what is really served.
  OriginCheck originCheck(configuration_.tlsEnabled && configuration_.tlsIdentity && configuration_.tlsPassphrase);
  context_ = std::make_shared<const APIConnectionContext>(APIConnectionContext{
      router, onRequest_, sseManager_, webSocketManager_, gate_, registry_, std::move(hostCheck),
      std::move(originCheck), options_.clock, streamBoundPerAddress_, stopping_});

  tls_.reset();
  if (configuration_.tlsEnabled && configuration_.tlsIdentity && configuration_.tlsPassphrase) {
    auto context = TLSUtility::makeServerContext(*configuration_.tlsIdentity, *configuration_.tlsPassphrase);
    if (!context) return tl::make_unexpected(APIServerStartupError::tlsContextFailed(context.error()));
    tls_ = std::move(*context);
  }

  listener_ = std::make_unique<Listener>(*loop_);
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(configuration_.host, ec);
  if (ec) {
    const auto error = APIServerStartupError::bindFailed(false, 0, "cannot read the address \"" +
                                                                       configuration_.host + "\": " + ec.message());
    cleanUpAfterFailedStart();
    return tl::make_unexpected(error);
  }
  // Checked before the narrowing cast below, which would silently turn 70000 into 4464. Port 0
  // passes and lets the system choose a free one.
  if (configuration_.port < 0 || configuration_.port > 65535) {
    const auto error = APIServerStartupError::bindFailed(
        false, 0, "port " + std::to_string(configuration_.port) + " is outside 0 to 65535");
    cleanUpAfterFailedStart();
    return tl::make_unexpected(error);
  }
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(configuration_.port));
  auto& acceptor = listener_->acceptor;
  // Each step runs only if the one before succeeded, so ec still holds the first failure when it
  // is reported.
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  // The system's longest queue: a burst of connections from one peer, which are refused past
  // its bound only once accepted, must not fill the queue and drop another client's.
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    const bool system = ec.category() == boost::system::system_category();
    const auto error = APIServerStartupError::bindFailed(system, ec.value(), ec.message());
    cleanUpAfterFailedStart();
    return tl::make_unexpected(error);
  }
  // Read back from the socket because a configured port of 0 is not the port in use.
  boundPort_ = acceptor.local_endpoint(ec).port();
  if (ec) boundPort_ = -1;

  // Set before the threads exist rather than counted up by them; otherwise an early stop() could
  // see 0 before they had begun.
  listener_->runningThreads = kLoopThreads;
  for (int i = 0; i < kLoopThreads; ++i) {
    threads_.emplace_back([listener = listener_.get(), loop = loop_.get()] {
      loop->run();
      std::lock_guard lock(listener->mutex);
      --listener->runningThreads;
      listener->ended.notify_all();
    });
  }
  running_ = true;
  // Posted because the loop threads are already running, and the acceptor may be touched only on
  // its strand from here on.
  asio::post(acceptor.get_executor(), [this] { accept(); });
  webSocketManager_->startHeartbeat();
  Logging::logger("Application API")->info("Local API listening on {}:{}", configuration_.host, boundPort_.load());
  return {};
}

void APIServer::publishTranscriptEntry(APIRecord entry, bool added) {
  if (added) {
    webSocketManager_->broadcastTranscriptAdded(entry);
    // The entry is moved away here, so the WebSocket call that also needs it has to come first.
    sseManager_->broadcast("transcript.added", std::move(entry));
  } else {
    webSocketManager_->broadcastTranscriptUpdated(entry);
    sseManager_->broadcast("transcript.updated", std::move(entry));
  }
}

void APIServer::publishTranscriptCleared(std::optional<std::string> channelId) {
  webSocketManager_->broadcastTranscriptCleared(channelId);
  sseManager_->broadcastTranscriptCleared(std::move(channelId));
}

// Keeps one accept pending at a time: each handled socket, refused or served, ends in another
// accept(). The new socket gets its own strand, while this handler runs on the acceptor's.
void APIServer::accept() {
  listener_->acceptor.async_accept(asio::make_strand(*loop_), [this](boost::system::error_code ec, tcp::socket socket) {
    if (*stopping_ || !listener_->acceptor.is_open()) return;
    if (ec) {
      // Only the timer calls accept() again after an error, so a lasting failure costs about ten
      // tries a second instead of a busy loop. A cancelled wait does not try again.
      listener_->retry.expires_after(std::chrono::milliseconds(100));
      listener_->retry.async_wait([this](boost::system::error_code waited) {
        if (!waited && !*stopping_) accept();
      });
      return;
    }
    const std::string peer = peerAddressOf(socket);
    // The total is tested before the share of one address. An empty peer string skips the second
    // test, leaving only the total to limit it.
    if (registry_->size() >= connectionCap_) {
      refuse(std::move(socket), "Too many connections: the local API serves at most " + std::to_string(connectionCap_) +
                                    " at once. Try again later.");
    } else if (!peer.empty() && registry_->countFrom(peer) >= connectionBoundPerAddress_) {
      refuse(std::move(socket), "Too many connections from " + peer + ": the local API serves at most " +
                                    std::to_string(connectionBoundPerAddress_) +
                                    " from one address at once. Close some or try again later.");
    } else {
      if (tls_) {
        using TlsStream = asio::ssl::stream<tcp::socket>;
        // No pointer is kept here, so from start() on the connection's lifetime does not depend on
        // this function.
        std::make_shared<HTTPConnection<TlsStream>>(TlsStream(std::move(socket), *tls_), context_)->start();
      } else {
        std::make_shared<HTTPConnection<tcp::socket>>(std::move(socket), context_)->start();
      }
    }
    accept();
  });
}

// The flag is set first so that no accept or retry is armed again while the rest shuts down. Must
// not be called from a handler of the loop, as it would wait for its own thread.
void APIServer::stop() {
  if (!running_) return;
  *stopping_ = true;
  webSocketManager_->stopHeartbeat();
  asio::post(listener_->acceptor.get_executor(), [this] {
    boost::system::error_code ignored;
    listener_->acceptor.close(ignored);
    listener_->retry.cancel();
  });
  for (const auto& connection : registry_->snapshot()) connection->close();
  // With the guard gone, run() returns as soon as the remaining handlers and operations have
  // finished.
  listener_->work.reset();
  joinThreads();
  // Whatever the loop still held is closed now, with no thread running it.
  for (const auto& connection : registry_->snapshot()) connection->close();
  threads_.clear();
  boundPort_ = -1;
  running_ = false;
}

void APIServer::joinThreads() {
  {
    std::unique_lock lock(listener_->mutex);
    const bool ended =
        listener_->ended.wait_for(lock, kGracefulStopBound, [this] { return listener_->runningThreads == 0; });
    if (!ended) {
      // Makes run() return without the handlers still queued. One already executing is not
      // interrupted, so the joins below can outlast the three seconds.
      loop_->stop();
    }
  }
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

// Callers fail before any thread is started, so there is nothing to join. The loop and managers
// stay, and start() can be tried again.
void APIServer::cleanUpAfterFailedStart() {
  boost::system::error_code ignored;
  if (listener_) listener_->acceptor.close(ignored);
  listener_.reset();
  boundPort_ = -1;
  running_ = false;
}

}  // namespace quorvel
