/*
 * Checks how the OSC control service reports its server's state, fills the activity log and passes
 * received messages on to commands and triggers. Each test builds a ServiceFixture, in which the
 * service works with one helper, one log and one command handler, then applies settings or
 * destinations and sends real packets over loopback from liblo, Qt or the helper itself. Work
 * finishes asynchronously, so a test waits for a signal, a callback or a log entry before it reads
 * the outcome. Log summaries are compared as text and in order, so a change of wording or of entry
 * order in the service shows up here.
 */
#include "Control/ActivityLog.h"
#include "Control/NativeOSCCommandHandler.h"
#include "Control/OSCControlService.h"
#include "OSCTestSupport.h"

#include "Control/OSCCodec.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <lo/lo.h>

#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

namespace quorvel {
namespace {

QStringList summaries(const ActivityLog& log) {
  QStringList list;
  for (const auto& entry : log.entries()) list << entry.summary;
  return list;
}

// Member order matters: the helper is created from the runtime, and the service takes the helper
// and the addresses of the log and the command handler. Destruction runs in reverse, so the
// service goes before the objects it points to.
struct ServiceFixture {
  ActorRuntime runtime{2};
  std::shared_ptr<OSCHelper> helper = OSCHelper::create(runtime);
  ActivityLog log;
  NativeOSCCommandHandler commands;
  OSCControlService service{helper, &log, &commands};

  // This body runs before any member is destroyed, so the service and its log still exist while
  // the helper shuts down. The runtime the helper was created on stops only after that shutdown
  // has been waited for.
  ~ServiceFixture() {
    test::awaitVoid([this](auto done) { helper->shutdown(done); });
    runtime.stop();
  }
  void apply(const OSCServerConfiguration& configuration) {
    // The spy exists before the configuration is applied, so a signal emitted straight away is
    // counted too. The result of the wait is not checked here; a timeout shows in what the caller
    // expects next.
    QSignalSpy applied(&service, &OSCControlService::serverConfigurationApplied);
    service.applyServerConfiguration(configuration);
    test::waitFor([&] { return applied.count() > 0; });
  }
  // A UDP server on a free port (another process may take the port first); its port.
  std::uint16_t startUdpServer() {
    OSCServerConfiguration configuration;
    configuration.isEnabled = true;
    configuration.enableTCP = false;
    // Every attempt takes a new port and the loop ends at the first one that listens. An attempt
    // that fails may leave its own entry in the log, so callers look at the end of the log instead
    // of counting from its start. After ten failures the result is 0, which callers assert
    // against.
    for (int attempt = 0; attempt < 10 && !service.isServerListening(); ++attempt) {
      configuration.receivePort = test::freeOscPort();
      apply(configuration);
    }
    return service.isServerListening() ? configuration.receivePort : 0;
  }
};

TEST(OSCControlService, RecordsServerStartsStopsAndFailures) {
  ServiceFixture fixture;
  OSCServerConfiguration configuration;
  configuration.isEnabled = true;
  configuration.enableTCP = false;
  boost::asio::io_context io;
  configuration.receivePort = test::freeOscPort();
  // Holds the UDP port on all IPv4 addresses until it is closed, which forces the first start to
  // fail.
  boost::asio::ip::udp::socket blocker(
      io, boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::any(), configuration.receivePort));
  fixture.apply(configuration);
  EXPECT_FALSE(fixture.service.isServerListening()) << "the port is taken";
  blocker.close();
  // The configuration is the same as the one that failed, and applying it again is enough to try
  // once more. The three calls to apply in this test give the three log entries checked below:
  // failure, start, stop.
  fixture.apply(configuration);
  EXPECT_TRUE(fixture.service.isServerListening());
  configuration.isEnabled = false;
  fixture.apply(configuration);
  EXPECT_FALSE(fixture.service.isServerListening());
  const QStringList list = summaries(fixture.log);
  ASSERT_EQ(list.size(), 3);
  EXPECT_TRUE(list[0].startsWith("OSC server failed to start: ")) << list[0].toStdString();
  EXPECT_EQ(list[1], QString("OSC server started on port %1 (UDP)").arg(configuration.receivePort));
  EXPECT_EQ(list[2], "OSC server stopped");
}

// UDP and TCP open on their own: with the TCP port taken the server is UDP-only and says so,
// half by half; the same settings again, once the port is free, open the TCP half too.
TEST(OSCControlService, ReportsEachHalfAndTheSameSettingsRetryTheHalfThatIsDown) {
  ServiceFixture fixture;
  OSCServerConfiguration configuration;
  configuration.isEnabled = true;
  configuration.receivePort = test::freeOscPort();
  boost::asio::io_context io;
  // Takes the port for TCP alone. UDP has its own set of port numbers, so the UDP half can still
  // open on the same number.
  boost::asio::ip::tcp::acceptor blocker(
      io, boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v6::any(), configuration.receivePort));
  fixture.apply(configuration);
  auto status = fixture.service.serverStatus();
  EXPECT_TRUE(status.isListening());
  EXPECT_FALSE(status.isComplete());
  EXPECT_FALSE(status.isStarting);
  EXPECT_TRUE(status.udp.isListening);
  EXPECT_FALSE(status.tcp.isListening);
  // The failed half still counts as enabled and carries an error text, which is how the status can
  // be listening and yet not complete.
  EXPECT_TRUE(status.tcp.isEnabled);
  EXPECT_FALSE(status.tcp.error.isEmpty());
  EXPECT_EQ(status.port, configuration.receivePort);

  blocker.close();
  fixture.apply(configuration);
  status = fixture.service.serverStatus();
  EXPECT_TRUE(status.isComplete());
  EXPECT_TRUE(status.tcp.isListening);
  EXPECT_TRUE(status.tcp.error.isEmpty());
  const QStringList list = summaries(fixture.log);
  // One entry for each time the settings were applied, not one for each half.
  ASSERT_EQ(list.size(), 2) << list.join('\n').toStdString();
  EXPECT_TRUE(list[0].startsWith(
      QString("OSC server started on port %1 over UDP only; TCP could not start: ").arg(configuration.receivePort)))
      << list[0].toStdString();
  EXPECT_EQ(list[1], QString("OSC server started on port %1 (UDP and TCP)").arg(configuration.receivePort));
}

// Port 0 asks the system for one: both halves open on the port it chose, and that port is
// the one reported.
TEST(OSCControlService, ReportsThePortTheSystemChose) {
  ServiceFixture fixture;
  OSCServerConfiguration configuration;
  configuration.isEnabled = true;
  configuration.receivePort = 0;
  fixture.apply(configuration);
  const auto status = fixture.service.serverStatus();
  ASSERT_TRUE(status.isComplete());
  EXPECT_NE(status.port, 0);
  EXPECT_EQ(summaries(fixture.log), QStringList{QString("OSC server started on port %1 (UDP and TCP)").arg(status.port)});
  // Sending over TCP to the reported port shows that the TCP half really is open there; a matching
  // number in the status would not prove it.
  lo_address address = lo_address_new_with_proto(LO_TCP, "127.0.0.1", std::to_string(status.port).c_str());
  std::vector<OSCHelper::ReceivedMessage> triggered;
  fixture.service.setTriggerHandler([&](const OSCHelper::ReceivedMessage& m) { triggered.push_back(m); });
  lo_send(address, "/over/tcp", "");
  lo_address_free(address);
  EXPECT_TRUE(test::waitFor([&] { return !triggered.empty(); }));
}

TEST(OSCControlService, RecordsAddedAndRemovedDestinationsAfterTheLoadedList) {
  ServiceFixture fixture;
  OSCDestination a, b, c;
  a.name = "Console";
  b.name = "";
  c.name = "Lights";
  // The first list is taken as the loaded one, so its destinations are not logged as added.
  fixture.service.updateDestinations({a});
  EXPECT_TRUE(fixture.log.entries().isEmpty());
  // The copy keeps the id of the original, so a changed host counts as an edit and gives no entry.
  // Of the second list only the new, unnamed destination is logged.
  auto edited = a;
  edited.host = "10.0.0.9";
  fixture.service.updateDestinations({b, edited});
  fixture.service.updateDestinations({c});
  // Within one update additions come before removals, and removals follow the order of the
  // previous list: first the unnamed one, then Console.
  EXPECT_EQ(summaries(fixture.log), (QStringList{"Added OSC destination \"\"", "Added OSC destination \"Lights\"",
                                                 "Removed OSC destination \"\"",
                                                 "Removed OSC destination \"Console\""}));
}

TEST(OSCControlService, RoutesReceivedMessagesThroughLogCommandsAndTriggers) {
  ServiceFixture fixture;
  std::vector<OSCHelper::ReceivedMessage> triggered;
  fixture.service.setTriggerHandler([&](const OSCHelper::ReceivedMessage& m) { triggered.push_back(m); });
  const auto port = fixture.startUdpServer();
  ASSERT_NE(port, 0);
  lo_address address = lo_address_new("127.0.0.1", std::to_string(port).c_str());
  lo_send(address, "/quorvel/window/show", "");
  lo_send(address, "/cue/go", "s", "A");
  lo_address_free(address);
  ASSERT_TRUE(test::waitFor([&] { return triggered.size() == 2; }));
  // Only the last three entries are compared, because server starts are logged before them. The
  // built-in command gives two, the received message and then the command that ran; the cue gives
  // one. Both messages reach the trigger handler.
  EXPECT_EQ(summaries(fixture.log).mid(summaries(fixture.log).size() - 3), (QStringList{"/quorvel/window/show", "Native: /quorvel/window/show",
                                                        "/cue/go \"A\""}));
  EXPECT_EQ(triggered[1].message.addressPattern, "/cue/go");
}

// A destination that names the program's own port would let an automation trigger itself
// for ever: what arrives from the program's own sending sockets triggers nothing, and the
// activity log says so once.
TEST(OSCControlService, MessagesFromItsOwnSocketsTriggerNothingAndAreNotedOnce) {
  ServiceFixture fixture;
  std::vector<OSCHelper::ReceivedMessage> triggered;
  fixture.service.setTriggerHandler([&](const OSCHelper::ReceivedMessage& m) { triggered.push_back(m); });
  const auto port = fixture.startUdpServer();
  ASSERT_NE(port, 0);
  OSCDestination self;
  self.name = QStringLiteral("Myself");
  self.host = QStringLiteral("127.0.0.1");
  self.port = port;
  // Goes straight to the helper, so the service does not see a change of destinations.
  test::awaitVoid([&](auto done) { fixture.helper->updateDestinations({self}, done); });
  for (int i = 0; i < 3; ++i) {
    test::await<std::vector<OSCHelper::SendFailure>>(
        [&](auto done) { fixture.helper->send(OSCSend{self.id, OSCMessage{"/loop", {}}}, {self}, done); });
  }
  // A built-in command sent to our own port still runs; only automations keep out.
  test::await<std::vector<OSCHelper::SendFailure>>(
      [&](auto done) { fixture.helper->send(OSCSend{self.id, OSCMessage{"/quorvel/window/show", {}}}, {self}, done); });
  ASSERT_TRUE(test::waitFor([&] { return summaries(fixture.log).contains("Native: /quorvel/window/show"); }));
  // A message from elsewhere still triggers, and shows that the three before it have arrived.
  lo_address address = lo_address_new("127.0.0.1", std::to_string(port).c_str());
  lo_send(address, "/outside", "");
  lo_address_free(address);
  ASSERT_TRUE(test::waitFor([&] { return !triggered.empty(); }));
  // Leaves time for a trigger that should not come, so that the count of one means something.
  test::spinEventLoop(std::chrono::milliseconds(100));
  ASSERT_EQ(triggered.size(), 1u);
  EXPECT_EQ(triggered[0].message.addressPattern, "/outside");
  const QStringList list = summaries(fixture.log);
  EXPECT_EQ(list.filter("Automations ignore OSC messages this program sent to itself (/loop from port").size(), 1) << list.join('\n').toStdString();
  // The note is the only entry that names the looped address: the three messages get no entries of
  // their own.
  EXPECT_EQ(list.filter("/loop").size(), 1);
}

// Whether a sender is the program itself is told by protocol, machine and port: a UDP peer on
// this machine whose port number happens to be the one our TCP client connects from is
// somebody else, and its messages trigger.
TEST(OSCControlService, AUdpPeerOnThePortOfOurTcpClientIsNotTakenForThisProgram) {
  ServiceFixture fixture;
  std::vector<OSCHelper::ReceivedMessage> triggered;
  fixture.service.setTriggerHandler([&](const OSCHelper::ReceivedMessage& m) { triggered.push_back(m); });
  const auto port = fixture.startUdpServer();
  ASSERT_NE(port, 0);
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
  OSCDestination console;
  console.name = QStringLiteral("Console");
  console.host = QStringLiteral("127.0.0.1");
  console.port = listener.serverPort();
  console.transport = OSCTransport::tcp;
  test::awaitVoid([&](auto done) { fixture.helper->updateDestinations({console}, done); });
  // No message has been sent yet. The helper connects to a TCP destination as soon as it is
  // listed, and the test needs that connection to learn its local port.
  ASSERT_TRUE(test::waitFor([&] { return listener.hasPendingConnections() || listener.waitForNewConnection(10); }));
  QTcpSocket* accepted = listener.nextPendingConnection();
  ASSERT_NE(accepted, nullptr);
  const quint16 clientPort = accepted->peerPort();

  QUdpSocket peer;
  // Possible because TCP and UDP ports are counted apart, though another process may already hold
  // this UDP port.
  ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, clientPort)) << "UDP port " << clientPort << " is taken";
  const QByteArray packet = *OSCCodec::encodeMessage(OSCMessage{"/cue/go", {}});
  ASSERT_EQ(peer.writeDatagram(packet, QHostAddress::LocalHost, port), packet.size());
  ASSERT_TRUE(test::waitFor([&] { return !triggered.empty(); }));
  // Host and port now equal those of the program's own TCP client, so the protocol alone tells the
  // two apart.
  EXPECT_EQ(triggered[0].senderPort, clientPort);
  EXPECT_FALSE(triggered[0].fromThisProgram);
  EXPECT_TRUE(summaries(fixture.log).filter("this program sent to itself").isEmpty());
}

}  // namespace
}  // namespace quorvel
