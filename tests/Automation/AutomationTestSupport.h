#pragma once

#include "Automation/AutomationExecutor.h"
#include "Automation/AutomationNotifications.h"
#include "CommonHelpers/ActorRuntime.h"
#include "Control/ActivityLog.h"
#include "Control/MIDIHelper.h"
#include "Control/MIDITransport.h"
#include "Control/OSCHelper.h"
#include "Control/QtHttpClient.h"

#include <QByteArray>
#include <QList>
#include <QTcpServer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel::test {

// The MIDI layer as a test sees it: connections are recorded, sent bytes kept, and received
// bytes can be played in through the handler of a connection.
class FakeMIDITransport : public MIDITransport {
 public:
  struct State {
    std::mutex mutex;
    std::map<QString, std::pair<std::vector<MIDIDeviceIdentifier>, ReceiveHandler>> inputs;
    std::vector<MIDIBytes> sent;
    std::vector<MIDIEndpoint> endpoints{{1, "Pad", "Pad"}};

    bool hasInput(const QString& tag);
    // Plays bytes in from `source` through the connection `tag`; false when it does not exist.
    bool receive(const QString& tag, const MIDIEndpoint& source, const MIDIBytes& bytes);
    std::vector<MIDIBytes> sentBytes();
  };
  explicit FakeMIDITransport(std::shared_ptr<State> state) : state_(std::move(state)) {}

  tl::expected<void, MIDIError> start() override { return {}; }
  std::vector<MIDIEndpoint> inputEndpoints() override;
  std::vector<MIDIEndpoint> outputEndpoints() override;
  tl::expected<void, MIDIError> addInputConnection(const QString& tag, const std::vector<MIDIDeviceIdentifier>& devices,
                                                   ReceiveHandler handler) override;
  void removeInputConnection(const QString& tag) override;
  bool hasOutputConnection(const QString&) override { return true; }
  tl::expected<void, MIDIError> addOutputConnection(const QString&, const MIDIDeviceIdentifier&) override { return {}; }
  tl::expected<void, MIDIError> send(const QString& tag, const MIDIBytes& message) override;
  QString outputDescription(const QString& tag) override { return tag; }

 private:
  std::shared_ptr<State> state_;
};

// One HTTP/1.1 exchange as the loopback server saw it.
struct RecordedRequest {
  QByteArray method;
  QByteArray target;
  std::map<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

// A loopback HTTP server that records every request and answers each with `status`
// (or never answers while `silent`).
class LocalHttpServer : public QObject {
  Q_OBJECT

 public:
  LocalHttpServer();
  quint16 port() const { return server_.serverPort(); }
  QString url(const QString& path) const;
  int status = 200;
  bool silent = false;
  QList<RecordedRequest> requests;

 private:
  void read(class QTcpSocket* socket);
  std::map<QTcpSocket*, QByteArray> buffers_;  // outlives the server, whose sockets report closing
  QTcpServer server_;
};

// Everything an executor run needs, on one runtime.
struct ExecutorFixture {
  ActorRuntime runtime{2};
  std::shared_ptr<FakeMIDITransport::State> midiState = std::make_shared<FakeMIDITransport::State>();
  std::shared_ptr<MIDIHelper> midi;
  std::shared_ptr<OSCHelper> osc;
  std::shared_ptr<OSCHelper> oscReceiver;  // a real OSC server that the run's OSC actions reach
  std::uint16_t receiverPort = 0;
  std::vector<OSCMessage> oscReceived;
  QObject context;
  ActivityLog activityLog;
  AutomationNotifications notifications;
  std::shared_ptr<QtHttpClient> http = std::make_shared<QtHttpClient>();
  std::shared_ptr<AutomationExecutor> executor;

  ExecutorFixture();
  ~ExecutorFixture();

  OSCDestination receiverDestination() const;
  AutomationExecutor::RunServices services();
  QStringList summaries() const;
  std::vector<QUuid> running();
};

// Sends one OSC message with liblo over UDP to 127.0.0.1.
bool sendWithLiblo(std::uint16_t port, const char* path, const std::vector<OSCArgument>& arguments);

}  // namespace quorvel::test
