/*
 * Receives and sends OSC over UDP and TCP. Public calls post their work to the actor's strand,
 * where the servers, sockets, destination list and health records are used. Incoming bytes go from
 * a server through handlePacket and handleReceivedMessage to the main thread. Outgoing messages go
 * through doSend, which picks an open server connection, a TCP client or a UDP socket. A
 * destination counts as listed once updateDestinations has named it: listed ones get cached
 * sockets and health records, while others are served like replies to a sender.
 */
#include "Control/OSCHelper.h"

#include "CommonHelpers/MainThread.h"
#include "Control/OSCCodec.h"
#include "Control/OSCTcpClient.h"
#include "Control/OSCTcpServer.h"
#include "Control/OSCUdpServer.h"
#include "Control/OSCUdpSocket.h"
#include "Diagnostics/Analytics.h"
#include "Logging/Logging.h"
#include "NetworkUtility/NetworkInfo.h"

#include <sys/socket.h>

#include <set>

namespace quorvel {

namespace asio = boost::asio;

namespace {

// How many ports the system may offer before a server asked for any port settles for what one half opened.
constexpr int kPortChoices = 8;

const auto& oscLogger() {
  static const auto instance = Logging::logger("OSC");
  return instance;
}

// The address the servers bind: every interface of both families (the unspecified IPv6
// address, see bindOscSocket), an address given as text, or the IPv4 address of the named
// interface.
tl::expected<asio::ip::address, OSCError> bindAddress(const std::optional<QString>& interface) {
  if (!interface || interface->trimmed().isEmpty()) return asio::ip::address(asio::ip::address_v6::any());
  boost::system::error_code ec;
  // Text that parses as an address is used as it is, without checking that this machine has it; if
  // it does not, the bind fails later.
  const auto numeric = asio::ip::make_address(interface->trimmed().toStdString(), ec);
  if (!ec) return numeric;
  // Only IPv4 entries count, so an interface that has nothing but IPv6 addresses ends as
  // interfaceNotFound.
  for (const auto& entry : NetworkInfo::systemAddresses()) {
    if (entry.interfaceName == *interface && entry.family == AF_INET) {
      const auto address = asio::ip::make_address(entry.address.toStdString(), ec);
      if (!ec) return address;
    }
  }
  return tl::unexpected(OSCError{OSCError::Code::interfaceNotFound, *interface});
}

// Compares the host as text, without resolving it. Two spellings of one machine therefore count as
// different peers and lead to a new connection.
bool connectsTo(const OSCTcpClient& client, const OSCDestination& destination) {
  return client.host() == destination.host && client.port() == destination.port;
}

// A socket bound to the unspecified IPv6 address reports IPv4 peers in their mapped form.
// Unwrapping it gives the plain IPv4 text, which isOwnSocket needs when it compares with the
// system's address list.
QString hostText(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return QString::fromStdString(asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string());
  return QString::fromStdString(address.to_string());
}

}  // namespace

// Instances have to be owned by a shared_ptr: nearly all public methods call shared_from_this,
// which throws for an object that is not.
std::shared_ptr<OSCHelper> OSCHelper::create(ActorRuntime& runtime) { return std::make_shared<OSCHelper>(runtime); }

OSCHelper::OSCHelper(ActorRuntime& runtime) : Actor(runtime) {}

OSCHelper::~OSCHelper() {
  // The last owner may be a handler on the strand or the main thread after shutdown; either way
  // nothing else touches these objects any more.
  if (udpServer_) udpServer_->stop();
  if (tcpServer_) tcpServer_->stop();
  for (auto& [id, client] : tcpClients_) client->close();
  for (auto& [id, socket] : udpClients_) socket->close();
  if (replySocket_) replySocket_->close();
}

void OSCHelper::postToMainThread(std::function<void()> fn) { postToMain(std::move(fn)); }

// The change takes its turn on the strand, so messages handled before it still go to the earlier
// handler.
void OSCHelper::setMessageHandler(QObject* context, std::function<void(const ReceivedMessage&)> handler) {
  post([self = shared_from_this(), context = QPointer<QObject>(context), handler = std::move(handler)]() mutable {
    self->handlerContext_ = context;
    self->handler_ = std::move(handler);
  });
}

// Reports success as soon as one half listens, and also for a disabled configuration. applyServer
// is the call that tells how each half fared.
void OSCHelper::startServer(const OSCServerConfiguration& configuration, Completion done) {
  post([self = shared_from_this(), configuration, done = std::move(done)] {
    std::optional<OSCError> failure;
    self->doApply(configuration, &failure);
    if (!done) return;
    const Result result = failure ? Result(tl::unexpected(*failure)) : Result();
    complete([done, result] { done(result); });
  });
}

void OSCHelper::applyServer(const OSCServerConfiguration& configuration, std::function<void(OSCServerStatus)> done) {
  post([self = shared_from_this(), configuration, done = std::move(done)] {
    const auto status = self->doApply(configuration, nullptr);
    if (done) complete([done, status] { done(status); });
  });
}

// Brings the servers to the given settings and returns a copy of status_. `failure` may be null;
// otherwise it takes the first error that counts and is cleared again at the end if either half
// listens.
OSCServerStatus OSCHelper::doApply(const OSCServerConfiguration& configuration, std::optional<OSCError>* failure) {
  // The same settings again keep what is open and retry only what is down.
  if (!running_ || *running_ != configuration || !configuration.isEnabled) doStop();
  OSCServerStatus& status = status_;
  status.isStarting = false;
  status.udp.isEnabled = configuration.isEnabled && configuration.enableUDP;
  status.tcp.isEnabled = configuration.isEnabled && configuration.enableTCP;
  if (!configuration.isEnabled) {
    oscLogger()->info("OSC server disabled by configuration");
    status = OSCServerStatus{};
    return status;
  }
  // Remembered before anything is bound, so the same settings applied again after a failure keep
  // the half that works and retry the other, instead of stopping both.
  running_ = configuration;
  // Both halves share one port: the one UDP opened when the system chose it.
  std::uint16_t port = udpServer_ ? udpServer_->port() : tcpServer_ ? tcpServer_->port() : configuration.receivePort;
  auto address = bindAddress(configuration.interface);
  // The servers belong to this helper and keep these callbacks. A strong pointer in them would
  // form a cycle, and the helper would never be destroyed.
  std::weak_ptr<OSCHelper> weak = weak_from_this();
  const auto fail = [&](OSCServerStatus::Half& half, const OSCError& error) {
    half.error = error.description();
    if (failure && !*failure) *failure = error;
  };
  // Port 0 asks the system for one port free for both halves: the one UDP gets may be taken
  // for TCP, and then both try another.
  const bool systemChooses = configuration.receivePort == 0 && !udpServer_ && !tcpServer_;
  // Another common port is sought only if neither half was open at the start, as giving up UDP's
  // port then costs nobody an established one. With 8 choices, attempts 0 to 6 may retry; attempt
  // 7 settles for UDP alone.
  const auto retryBoth = [&](int attempt) {
    return systemChooses && udpServer_ && status.tcp.isEnabled && attempt < kPortChoices - 1;
  };
  // Goes round again only through the `continue` in the TCP branch; any other outcome reaches the
  // `break` at the end.
  for (int attempt = 0; attempt < kPortChoices; ++attempt) {
    // A half that is already open is passed over here and below, which is what lets a repeated
    // application retry just the missing one.
    if (status.udp.isEnabled && !udpServer_) {
      tl::expected<std::shared_ptr<OSCUdpServer>, OSCError> udp =
          address ? OSCUdpServer::start(strand(), *address, port,
                                        [weak](const char* data, std::size_t size, const asio::ip::udp::endpoint& from) {
                                          if (auto helper = weak.lock())
                                            helper->handlePacket(data, size, hostText(from.address()), from.port(), OSCTransport::udp);
                                        })
                  : tl::unexpected(address.error());
      if (!udp) {
        oscLogger()->error("Failed to start OSC UDP server on port {}: {}", port, udp.error().description().toStdString());
        fail(status.udp, udp.error());
      } else {
        udpServer_ = *udp;
        // Carries the real number over to TCP. With receivePort 0, UDP may be given 50123, and TCP
        // then asks for 50123 rather than for a random port of its own.
        port = udpServer_->port();
        status.udp.error.clear();
        oscLogger()->info("OSC UDP server started on port {}", port);
      }
    }
    status.udp.isListening = udpServer_ != nullptr;
    // With UDP wanted but not open, TCP is left untried, so a port refused to UDP makes a first
    // start fail as a whole.
    const bool udpDown = status.udp.isEnabled && !udpServer_;
    if (status.tcp.isEnabled && !tcpServer_ && !udpDown) {
      tl::expected<std::shared_ptr<OSCTcpServer>, OSCError> tcp =
          address ? OSCTcpServer::start(strand(), *address, port,
                                        [weak](const QByteArray& frame, const asio::ip::tcp::endpoint& peer,
                                               OSCReplyHold hold) {
                                          if (auto helper = weak.lock())
                                            helper->handlePacket(frame.constData(), std::size_t(frame.size()),
                                                                 hostText(peer.address()), peer.port(), OSCTransport::tcp,
                                                                 hold);
                                        })
                  : tl::unexpected(address.error());
      if (!tcp && retryBoth(attempt)) {
        // The port UDP was given is taken for TCP: both halves try another.
        udpServer_->stop();
        // Both resets are needed: with udpServer_ still set the next pass would skip UDP, and with
        // the old number it would ask for the same taken port.
        udpServer_.reset();
        port = 0;
        continue;
      }
      if (!tcp) {
        oscLogger()->error("Failed to start OSC TCP server on port {}: {}", port, tcp.error().description().toStdString());
        status.tcp.error = tcp.error().description();
        // While UDP is open, the TCP error goes into the status only; `failure` stays empty
        // because messages can still arrive.
        if (udpServer_)
          oscLogger()->error("OSC running in UDP-only mode due to TCP failure");
        else if (failure && !*failure)
          *failure = tcp.error();
      } else {
        tcpServer_ = *tcp;
        port = tcpServer_->port();
        status.tcp.error.clear();
        oscLogger()->info("OSC TCP server started on port {}", port);
      }
    }
    break;
  }
  status.tcp.isListening = tcpServer_ != nullptr;
  // Port 0 in the status means that nothing is open; otherwise it is the port really bound, even
  // when the settings asked for 0.
  status.port = status.isListening() ? port : 0;
  // A UDP failure is the answer even when TCP was never tried.
  if (failure && *failure && status.isListening()) failure->reset();
  const bool wasRunning = isServerRunning_;
  isServerRunning_ = status.isListening();
  // Counts only the step from nothing open to something open, so opening a missing second half
  // later is not a new start. Changed settings do count again, because doStop has cleared the
  // flag.
  if (isServerRunning_ && !wasRunning) {
    Analytics::track(QStringLiteral("osc_server_started"),
                     QVariantMap{{QStringLiteral("port"), int(port)},
                                 {QStringLiteral("udp"), configuration.enableUDP},
                                 {QStringLiteral("tcp"), configuration.enableTCP}});
  }
  return status;
}

void OSCHelper::doStop() {
  // Read before the flag is cleared. doApply also calls this when nothing is open, and such a stop
  // must not be counted.
  const bool wasRunning = isServerRunning_;
  if (udpServer_) udpServer_->stop();
  udpServer_.reset();
  if (tcpServer_) tcpServer_->stop();
  tcpServer_.reset();
  isServerRunning_ = false;
  running_.reset();
  status_ = OSCServerStatus{};
  oscLogger()->info("OSC server stopped");
  if (wasRunning) Analytics::track(QStringLiteral("osc_server_stopped"));
}

void OSCHelper::stopServer(std::function<void()> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    self->doStop();
    if (done) complete(done);
  });
}

void OSCHelper::isServerRunning(std::function<void(bool)> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    const bool running = self->isServerRunning_;
    complete([done, running] { done(running); });
  });
}

void OSCHelper::learnOSCMessage(std::function<void(std::optional<OSCMessage>)> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    // There is one learner at a time. A newer one displaces the earlier, which is answered with
    // nullopt so that its caller does not wait for a message it can no longer get.
    if (auto earlier = std::exchange(self->learning_, {})) complete([earlier] { earlier(std::nullopt); });
    self->learning_ = done;
  });
}

void OSCHelper::cancelLearning() {
  post([self = shared_from_this()] {
    if (auto earlier = std::exchange(self->learning_, {})) complete([earlier] { earlier(std::nullopt); });
  });
}

void OSCHelper::handlePacket(const char* data, std::size_t size, const QString& host, std::uint16_t port,
                             OSCTransport transport, const OSCReplyHold& hold) {
  // Decoding is all or nothing: an error in any part of a bundle drops the whole packet, including
  // messages that precede the bad part.
  auto messages = OSCCodec::decodePacket(data, size);
  if (!messages) {
    // Outside input: dropped without touching any state, logged at most once a second.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDropLog_ >= std::chrono::seconds(1)) {
      lastDropLog_ = now;
      oscLogger()->warn("Dropped OSC packet from {}:{}: {}", host.toStdString(), port, messages.error().description().toStdString());
    }
    return;
  }
  // A bundle yields several messages, each delivered separately in bundle order with the same
  // sender and the same hold.
  for (auto& message : *messages) handleReceivedMessage(std::move(message), host, port, transport, hold);
}

void OSCHelper::handleReceivedMessage(OSCMessage message, const QString& host, std::uint16_t port,
                                      OSCTransport transport, const OSCReplyHold& hold) {
  oscLogger()->debug("Received OSC: {} from {}:{}", message.description().toStdString(), host.toStdString(), port);
  const bool fromThisProgram = isOwnSocket(host, port, transport);
  // A waiting learner takes the next message from outside and consumes it: neither commands nor
  // triggers see that one. The program's own messages pass by the learner, so an automation that
  // fires meanwhile is not learned by mistake.
  if (!fromThisProgram) {
    if (auto learner = std::exchange(learning_, {})) {
      complete([learner, message] { learner(message); });
      return;
    }
  }
  // Checked after the learner, so learning also works while no handler is set.
  if (!handler_) return;
  // Bounds the backlog when messages arrive faster than the main thread handles them; above the
  // limit the newest are dropped.
  if (pendingDeliveries_->load() >= kMaxPendingDeliveries) {
    const auto now = std::chrono::steady_clock::now();
    // The timestamp is shared with the malformed packets above, so both kinds of drop together log
    // at most once a second.
    if (now - lastDropLog_ >= std::chrono::seconds(1)) {
      lastDropLog_ = now;
      oscLogger()->warn("Dropped OSC message from {}:{}: too many messages waiting", host.toStdString(), port);
    }
    return;
  }
  // Raised before posting and lowered first thing in the delivery, even when the context is gone;
  // otherwise the count would creep up to the limit and block all later messages. The closure
  // captures the counter rather than the helper, which may be destroyed before the main thread
  // gets there.
  pendingDeliveries_->fetch_add(1);
  // The context is checked on the main thread, where it lives.
  auto delivery = [context = handlerContext_, handler = handler_, pending = pendingDeliveries_,
                   received = ReceivedMessage{std::move(message), host, port, fromThisProgram, hold}] {
    pending->fetch_sub(1);
    if (context) handler(received);
  };
  postToMain(std::move(delivery));
}

// Tells whether a message came from one of the sockets kept for sending. The port is compared
// first, which is cheap; the system's addresses are read only after a match.
bool OSCHelper::isOwnSocket(const QString& host, std::uint16_t port, OSCTransport transport) const {
  // A UDP port and a TCP port with the same number are different sockets.
  bool ours = false;
  if (transport == OSCTransport::udp) {
    ours = replySocket_ && replySocket_->localPort() == port;
    for (const auto& [id, socket] : udpClients_) ours = ours || socket->localPort() == port;
  } else {
    for (const auto& [id, client] : tcpClients_) ours = ours || client->localPort() == port;
  }
  // A port number alone proves nothing: another machine may well send from 50200 while one of our
  // sockets has that number too.
  if (!ours) return false;
  // The port is one of ours; the message is ours when it also came from this machine.
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(host.toStdString(), ec);
  if (ec) return false;
  if (address.is_loopback()) return true;
  for (const auto& entry : NetworkInfo::systemAddresses())
    if (entry.address == host) return true;
  return false;
}

bool OSCHelper::isListed(const QUuid& id) const {
  for (const auto& destination : destinations_)
    if (destination.id == id) return true;
  return false;
}

// doSend calls its completion without testing it, so an absent callback is wrapped here in one
// that can be called.
void OSCHelper::send(const OSCMessage& message, const OSCDestination& destination, Completion done) {
  post([self = shared_from_this(), message, destination, done = std::move(done)]() mutable {
    self->doSend(message, destination, [done = std::move(done)](Result result) {
      if (done) complete([done, result] { done(result); });
    });
  });
}

void OSCHelper::doSend(const OSCMessage& message, const OSCDestination& destination, Completion done) {
  // Skipping counts as success: the caller gets no error and the destination's health stays as it
  // was.
  if (!destination.isEnabled) {
    oscLogger()->debug("Skipping send to disabled destination: {}", destination.name.toStdString());
    done({});
    return;
  }
  auto packet = OSCCodec::encodeMessage(message);
  oscLogger()->debug("Sending OSC: {} → {}", message.description().toStdString(), destination.name.toStdString());
  const bool listed = isListed(destination.id);
  if (!packet) {
    if (listed) recordResult(destination, tl::unexpected(packet.error()));
    done(tl::unexpected(packet.error()));
    return;
  }
  // Only an unlisted destination may use a connection that a peer opened to our server; a listed
  // one goes out by its own configured transport.
  if (!listed && replyOverConnection(*packet, destination, done)) return;
  if (destination.transport == OSCTransport::tcp) {
    std::shared_ptr<OSCTcpClient> client;
    OSCError error;
    if (listed) {
      auto cached = tcpClients_.find(destination.id);
      if (cached != tcpClients_.end() && cached->second->state() != OSCTcpClient::State::failed &&
          connectsTo(*cached->second, destination)) {
        client = cached->second;
      } else {
        // A client whose connection failed or closed, or that connects to a peer the destination
        // no longer names, is replaced on the next send.
        if (cached != tcpClients_.end()) cached->second->close();
        if (cached != tcpClients_.end()) tcpClients_.erase(cached);
        client = connectTCP(destination, &error);
        // Cached as soon as connecting has begun, so sends that follow meanwhile share this client
        // instead of opening more connections.
        if (client) tcpClients_[destination.id] = client;
      }
    } else {
      client = connectTCP(destination, &error);
    }
    if (!client) {
      const Result result = tl::unexpected(error);
      if (listed) recordResult(destination, result);
      done(result);
      return;
    }
    // Health and the caller hear the outcome once the packet is written or the connection
    // fails, not when it is queued. An unlisted destination gets no cached client, so its
    // connection closes once that packet is done.
    std::weak_ptr<OSCHelper> weak = weak_from_this();
    // For an unlisted destination `keep` holds the client until the outcome is known; a listed one
    // is owned by the map. The helper itself is held weakly, so a waiting packet does not keep it
    // alive.
    client->send(*packet, [weak, destination, listed, keep = listed ? nullptr : client,
                           done = std::move(done)](Result result) {
      if (keep) keep->close();
      auto self = weak.lock();
      // The list is asked again because the destination may have been removed while the packet
      // waited. Recording then would bring back the health entry that updateDestinations erased.
      if (self && listed && self->isListed(destination.id)) self->recordResult(destination, result);
      done(result);
    });
    return;
  }
  std::shared_ptr<OSCUdpSocket> socket;
  if (listed) {
    // The socket is tied to no peer, as host and port go with each send. An edited destination can
    // therefore keep its UDP socket, unlike a TCP client.
    auto& cached = udpClients_[destination.id];
    if (!cached) cached = std::make_shared<OSCUdpSocket>(strand());
    socket = cached;
  } else {
    // All unlisted destinations share one socket, made on first use, and isOwnSocket recognises
    // messages sent from it by its local port.
    if (!replySocket_) replySocket_ = std::make_shared<OSCUdpSocket>(strand());
    socket = replySocket_;
  }
  sendUdp(socket, *packet, destination, std::move(done));
}

// Returns false when no connection fits, and doSend then goes on by the ordinary way. `done` is
// passed by reference because it is still needed in that case.
bool OSCHelper::replyOverConnection(const QByteArray& packet, const OSCDestination& destination, Completion& done) {
  if (!tcpServer_) return false;
  boost::system::error_code ec;
  auto address = asio::ip::make_address(destination.host.trimmed().toStdString(), ec);
  // Host names are not resolved here; only a numeric address can be matched with a connected peer.
  if (ec) return false;
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  // A peer that is connected over TCP hears the answer on its own connection, framed its way.
  return tcpServer_->sendTo(address, destination.port, packet, done);
}

// Serves listed and unlisted destinations alike: whether to record health is decided when the
// result arrives, from the list as it is then.
void OSCHelper::sendUdp(const std::shared_ptr<OSCUdpSocket>& socket, const QByteArray& packet,
                        const OSCDestination& destination, Completion done) {
  std::weak_ptr<OSCHelper> weak = weak_from_this();
  socket->sendTo(packet, destination.host, destination.port, [weak, destination, done = std::move(done)](Result result) {
    auto self = weak.lock();
    if (self && self->isListed(destination.id)) self->recordResult(destination, result);
    done(result);
  });
}

void OSCHelper::recordResult(const OSCDestination& destination, const Result& result) {
  // This creates a missing entry, so callers make sure the destination is listed first.
  auto& health = healthStates_[destination.id];
  const auto now = QDateTime::currentDateTimeUtc();
  if (!result) {
    health.lastFailure = now;
    health.lastFailureMessage = result.error().description();
    health.consecutiveFailures += 1;
    health.status = {DestinationHealth::State::degraded, health.consecutiveFailures};
    return;
  }
  // The last failure and its text stay readable after a success; only the count starts over. Two
  // failures and a success give counts 1, 2, 0 and end healthy.
  health.lastSuccessfulSend = now;
  health.consecutiveFailures = 0;
  health.status = {DestinationHealth::State::healthy, 0};
  Analytics::track(QStringLiteral("osc_message_sent"),
                   QVariantMap{{QStringLiteral("transport"), transportName(destination.transport)}});
}

// Returns a client that may still be connecting. Null, with `error` filled, means that connecting
// could not even begin; a later failure reaches the callback, which only logs it. Neither touches
// the health record.
std::shared_ptr<OSCTcpClient> OSCHelper::connectTCP(const OSCDestination& destination, OSCError* error) {
  oscLogger()->debug("Connecting TCP to {} ({}:{})", destination.name.toStdString(), destination.host.toStdString(), destination.port);
  auto client = std::make_shared<OSCTcpClient>(strand(), destination.host, destination.port);
  const QString name = destination.name;
  auto started = client->connect(kConnectTimeout, [name](const OSCError& failure) {
    oscLogger()->error("TCP connection to {} failed: {}", name.toStdString(), failure.description().toStdString());
  });
  if (!started) {
    oscLogger()->error("TCP connection to {} failed: {}", name.toStdString(), started.error().description().toStdString());
    if (error) *error = started.error();
    return nullptr;
  }
  return client;
}

// State of one message going to several destinations, shared by the steps of sendEach. It holds
// copies, so editing the destination list meanwhile does not disturb the round.
struct OSCHelper::SendRound {
  std::vector<OSCDestination> targets;
  OSCMessage message;
  std::vector<SendFailure> failures;
  std::function<void(std::vector<SendFailure>)> done;
};

void OSCHelper::send(const OSCSend& send, const QList<OSCDestination>& destinations,
                     std::function<void(std::vector<SendFailure>)> done) {
  auto round = std::make_shared<SendRound>();
  for (const auto& destination : destinations) {
    if (!destination.isEnabled) continue;
    // Without a destinationID every enabled destination is a target. If nothing matches, the round
    // is empty and `done` gets an empty list of failures.
    if (send.destinationID && destination.id != *send.destinationID) continue;
    round->targets.push_back(destination);
  }
  round->message = send.message;
  round->done = std::move(done);
  post([self = shared_from_this(), round] { self->sendEach(round, 0); });
}

// Sends to one target at a time and goes on only when its outcome is known, so a slow connection
// delays those after it. With two targets, indexes 0 and 1 send and index 2 reports.
void OSCHelper::sendEach(std::shared_ptr<SendRound> round, std::size_t index) {
  if (index >= round->targets.size()) {
    if (round->done) complete([round] { round->done(std::move(round->failures)); });
    return;
  }
  const auto& target = round->targets[index];
  doSend(round->message, target, [self = shared_from_this(), round, index](Result result) {
    // A failure is collected and the round continues; the failures end up in the order of the
    // targets.
    if (!result) {
      const auto& name = round->targets[index].name;
      oscLogger()->error("Failed to send OSC to {}: {}", name.toStdString(), result.error().description().toStdString());
      round->failures.push_back({name, result.error()});
    }
    // Posted rather than called, because doSend may complete immediately, for instance when
    // encoding fails. A direct call would then nest one level deeper per target.
    asio::post(self->strand(), [self, round, index] { self->sendEach(round, index + 1); });
  });
}

// Compares the old and new lists by id. If A gets a new port, B disappears and C is added, A's
// client is closed, B loses its sockets and health, and enabled TCP destinations A and C are
// connected.
void OSCHelper::updateDestinations(const QList<OSCDestination>& destinations, std::function<void()> done) {
  post([self = shared_from_this(), destinations, done = std::move(done)] {
    std::set<QUuid> oldIds, newIds;
    for (const auto& d : self->destinations_) oldIds.insert(d.id);
    for (const auto& d : destinations) newIds.insert(d.id);
    // An edited destination's client connects to the peer it named before: it goes, and an
    // enabled TCP destination connects to its new peer below.
    std::set<QUuid> replaced;
    for (const auto& destination : destinations) {
      auto it = self->tcpClients_.find(destination.id);
      if (it == self->tcpClients_.end()) continue;
      // A change that leaves the peer alone, such as a new name, keeps the open connection.
      if (destination.isEnabled && destination.transport == OSCTransport::tcp && connectsTo(*it->second, destination))
        continue;
      it->second->close();
      self->tcpClients_.erase(it);
      replaced.insert(destination.id);
    }
    for (const auto& id : oldIds) {
      if (newIds.count(id)) continue;
      if (auto it = self->udpClients_.find(id); it != self->udpClients_.end()) {
        it->second->close();
        self->udpClients_.erase(it);
      }
      if (auto it = self->tcpClients_.find(id); it != self->tcpClients_.end()) {
        it->second->close();
        self->tcpClients_.erase(it);
      }
      // Only removal erases health; an edited destination keeps its record under the same id.
      self->healthStates_.erase(id);
    }
    self->destinations_ = destinations;
    for (const auto& destination : destinations) {
      if (!destination.isEnabled || destination.transport != OSCTransport::tcp) continue;
      // A known destination that had no client to replace is not connected here, for example one
      // just switched to TCP. doSend connects it on its first message.
      if (oldIds.count(destination.id) && !replaced.count(destination.id)) continue;
      if (auto client = self->connectTCP(destination, nullptr)) self->tcpClients_[destination.id] = client;
    }
    if (done) complete(done);
  });
}

void OSCHelper::health(const QUuid& destinationID, std::function<void(DestinationHealth)> done) {
  post([self = shared_from_this(), destinationID, done = std::move(done)] {
    // Looked up with find so that asking about an unknown id returns default values without
    // creating an entry.
    auto it = self->healthStates_.find(destinationID);
    DestinationHealth health = it != self->healthStates_.end() ? it->second : DestinationHealth{};
    complete([done, health] { done(health); });
  });
}

void OSCHelper::shutdown(std::function<void()> done) {
  post([self = shared_from_this(), done = std::move(done)] {
    self->doStop();
    // Closed explicitly, since clearing the map destroys a client only if nobody else still holds
    // it.
    for (auto& [id, client] : self->tcpClients_) client->close();
    self->tcpClients_.clear();
    for (auto& [id, socket] : self->udpClients_) socket->close();
    self->udpClients_.clear();
    if (self->replySocket_) self->replySocket_->close();
    self->replySocket_.reset();
    // A learner still waiting is answered with nullopt, before the caller of shutdown is told.
    if (auto learner = std::exchange(self->learning_, {})) complete([learner] { learner(std::nullopt); });
    if (done) complete(done);
  });
}

}  // namespace quorvel
