#pragma once

#include "CommonHelpers/Actor.h"
#include "Control/DestinationHealth.h"
#include "Control/OSCMessage.h"
#include "Control/OSCTransport.h"
#include "Control/OSCError.h"
#include "Control/OSCReplyHold.h"
#include "Data/OSCServerConfiguration.h"
#include "Data/OSCServerStatus.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tl/expected.hpp>

namespace quorvel {

class OSCUdpServer;
class OSCTcpServer;
class OSCTcpClient;

// The OSC server (UDP and SLIP-framed TCP on one port), the destination clients and their send
// health. An actor: every operation runs on its strand; completions run on the main thread.
// Packets from outside are decoded strictly; malformed ones are logged and dropped.
class OSCHelper : public Actor, public std::enable_shared_from_this<OSCHelper> {
 public:
  struct ReceivedMessage {
    OSCMessage message;
    QString senderHost;
    std::uint16_t senderPort = 0;
    // Sent from one of this helper's own sockets (a destination naming our own port): such a
    // message must trigger no automation, or an automation could keep triggering itself.
    bool fromThisProgram = false;
    // Keeps the way back to a TCP sender open while this message may still be answered: whoever
    // answers keeps it until the answer is sent (see OSCReplyHold).
    OSCReplyHold replyHold;
  };

  using Result = tl::expected<void, OSCError>;
  using Completion = std::function<void(Result)>;

  // Received messages waiting for the main thread beyond this are dropped (and logged).
  static constexpr int kMaxPendingDeliveries = 1024;
  static constexpr std::chrono::seconds kConnectTimeout{5};

  static std::shared_ptr<OSCHelper> create(ActorRuntime& runtime);
  explicit OSCHelper(ActorRuntime& runtime);
  ~OSCHelper() override;

  // Where received messages go, one at a time on the main thread, in arrival order; dropped when
  // `context` is gone. Set before starting the server.
  void setMessageHandler(QObject* context, std::function<void(const ReceivedMessage&)> handler);

  // Opens the halves the settings ask for and answers what is open. Settings equal to those of
  // the running server keep its open halves and retry only the ones that are down; other
  // settings stop it first. A UDP half that cannot open leaves TCP untried; a TCP half that
  // cannot open leaves a UDP-only server.
  void applyServer(const OSCServerConfiguration& configuration, std::function<void(OSCServerStatus)> done);
  // applyServer answering only whether a server opened: the failure when the settings ask for a
  // server and no half is open.
  void startServer(const OSCServerConfiguration& configuration, Completion done = {});
  void stopServer(std::function<void()> done = {});
  void isServerRunning(std::function<void(bool)> done);

  // The next received message goes only to this request. A new request or cancelLearning()
  // completes the pending one with none.
  void learnOSCMessage(std::function<void(std::optional<OSCMessage>)> done);
  void cancelLearning();

  // One message to one destination. Destinations of the list keep a cached client and a health
  // record; any other destination (a reply to a sender) is sent without either.
  void send(const OSCMessage& message, const OSCDestination& destination, Completion done = {});
  struct SendFailure {
    QString destinationName;
    OSCError error;
  };
  // The message to the enabled destinations the send names; failures are logged per target and
  // handed to `done` (empty when every target took the message).
  void send(const OSCSend& send, const QList<OSCDestination>& destinations,
            std::function<void(std::vector<SendFailure>)> done = {});
  void updateDestinations(const QList<OSCDestination>& destinations, std::function<void()> done = {});
  void health(const QUuid& destinationID, std::function<void(DestinationHealth)> done);

  // Closes servers and clients; later operations still run but nothing is open.
  void shutdown(std::function<void()> done = {});

 private:
  void doStop();
  // The start itself, on the strand; `failure` gets the error when no asked-for half opened.
  OSCServerStatus doApply(const OSCServerConfiguration& configuration, std::optional<OSCError>* failure);
  void doSend(const OSCMessage& message, const OSCDestination& destination, Completion done);
  struct SendRound;
  void sendEach(std::shared_ptr<SendRound> round, std::size_t index);
  void sendUdp(const std::shared_ptr<class OSCUdpSocket>& socket, const QByteArray& packet,
               const OSCDestination& destination, Completion done);
  // A message to an unlisted destination that is connected to our TCP server goes back over that
  // connection; false when there is none (and `done` is left to the caller).
  bool replyOverConnection(const QByteArray& packet, const OSCDestination& destination, Completion& done);
  void recordResult(const OSCDestination& destination, const Result& result);
  std::shared_ptr<OSCTcpClient> connectTCP(const OSCDestination& destination, OSCError* error);
  void handlePacket(const char* data, std::size_t size, const QString& host, std::uint16_t port, OSCTransport transport,
                    const OSCReplyHold& hold = {});
  void handleReceivedMessage(OSCMessage message, const QString& host, std::uint16_t port, OSCTransport transport,
                             const OSCReplyHold& hold);
  bool isListed(const QUuid& id) const;
  // Whether a sender is one of our own sending sockets: the same protocol, port and machine.
  bool isOwnSocket(const QString& host, std::uint16_t port, OSCTransport transport) const;

  template <typename F>
  static void complete(F&& fn) {
    postToMainThread(std::function<void()>(std::forward<F>(fn)));
  }
  static void postToMainThread(std::function<void()> fn);

  std::shared_ptr<OSCUdpServer> udpServer_;
  std::shared_ptr<OSCTcpServer> tcpServer_;
  bool isServerRunning_ = false;
  // The settings the open halves were started with, and what is open.
  std::optional<OSCServerConfiguration> running_;
  OSCServerStatus status_;
  std::map<QUuid, std::shared_ptr<class OSCUdpSocket>> udpClients_;
  std::map<QUuid, std::shared_ptr<OSCTcpClient>> tcpClients_;
  std::shared_ptr<class OSCUdpSocket> replySocket_;
  QList<OSCDestination> destinations_;
  std::map<QUuid, DestinationHealth> healthStates_;
  std::function<void(std::optional<OSCMessage>)> learning_;

  QPointer<QObject> handlerContext_;
  std::function<void(const ReceivedMessage&)> handler_;
  std::shared_ptr<std::atomic<int>> pendingDeliveries_ = std::make_shared<std::atomic<int>>(0);
  std::chrono::steady_clock::time_point lastDropLog_{};
};

}  // namespace quorvel
