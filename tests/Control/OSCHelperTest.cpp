/*
 * Exercises the OSC helper, its TCP server and its socket binding, mostly over real loopback
 * connections. The other end is often liblo, a Qt socket or bytes written by hand, so the wire
 * format is checked against something other than the helper. An OSCFixture pairs a helper with the
 * list of messages it has received; tests start its server, send, wait until the list has reached
 * a given total length and then compare. Calls on the helper finish through callbacks, which await
 * and awaitVoid turn into blocking steps. Where a test claims that nothing more arrives, it keeps
 * the event loop running for a while before counting.
 */
#include "OSCTestSupport.h"

#include "Control/OSCCodec.h"
#include "Control/OSCSocketBinding.h"
#include "Control/OSCStreamFraming.h"
#include "Control/OSCTcpServer.h"
#include "Control/SlipFraming.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QTcpSocket>
#include <QUdpSocket>

#include <atomic>

#include <lo/lo.h>

#include <optional>
#include <string_view>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::await;
using test::awaitVoid;
using test::OSCFixture;
using test::waitFor;
namespace asio = boost::asio;

// How a liblo client reaches the server: UDP, or TCP with SLIP (OSC 1.1) or liblo's default
// 4-byte length prefix (OSC 1.0).
enum class LoTransport { udp, tcpSlip, tcpLength };

// Owns one liblo address and frees it at the end of the scope. Hand on the address member, not a
// copy of the struct, because each copy would free the same handle.
struct LoAddress {
  lo_address address;
  LoAddress(LoTransport transport, std::uint16_t port) {
    address = lo_address_new_with_proto(transport == LoTransport::udp ? LO_UDP : LO_TCP, "127.0.0.1",
                                        std::to_string(port).c_str());
    if (transport == LoTransport::tcpSlip) lo_address_set_stream_slip(address, 1);
  }
  ~LoAddress() { lo_address_free(address); }
};

// Sends the arguments in the same order as everyKind() lists them; change the two together. The
// assertion leaves only this function when it fails, so the caller goes on and then fails on its
// own wait.
void sendEveryKind(lo_address address) {
  lo_message message = lo_message_new();
  lo_message_add_int32(message, 42);
  lo_message_add_float(message, 2.5f);
  lo_message_add_string(message, "text");
  lo_message_add_true(message);
  lo_message_add_false(message);
  lo_message_add_infinitum(message);
  lo_message_add_nil(message);
  lo_message_add_int64(message, 1234567890123LL);
  lo_message_add_double(message, 0.25);
  const char bytes[] = {1, 2, 3};
  lo_blob blob = lo_blob_new(3, bytes);
  // liblo copies the blob's bytes into the message, so blob and message are freed separately after
  // the send.
  lo_message_add_blob(message, blob);
  ASSERT_GT(lo_send_message(address, "/every/kind", message), 0) << lo_address_errstr(address);
  lo_blob_free(blob);
  lo_message_free(message);
}

// What the helper makes of sendEveryKind(). An infinitum becomes an impulse and a nil becomes
// null, while 64-bit integers and doubles arrive as text: 1234567890123 does not fit into 32 bits
// and comes as "1234567890123", and 0.25 comes as "0.25". The same message is also sent out in a
// later test and has to arrive unchanged.
OSCMessage everyKind() {
  return OSCMessage{"/every/kind",
                    {OSCArgument::int32(42), OSCArgument::float32(2.5f), OSCArgument::string("text"),
                     OSCArgument::boolean(true), OSCArgument::boolean(false), OSCArgument::impulse(),
                     OSCArgument::null(), OSCArgument::string("1234567890123"), OSCArgument::string("0.25"),
                     OSCArgument::blob(QByteArray("\1\2\3", 3))}};
}

class OSCHelperTransport : public ::testing::TestWithParam<LoTransport> {};

TEST_P(OSCHelperTransport, ReceivesLibloMessagesWithTheSender) {
  OSCFixture fixture;
  ASSERT_TRUE(fixture.start());
  LoAddress client(GetParam(), fixture.port);
  sendEveryKind(client.address);
  // The number is the total since the fixture was made, not the number of new messages, which is
  // why the bundle below waits for 3.
  ASSERT_TRUE(fixture.waitForReceived(1));
  EXPECT_EQ(fixture.received[0].message, everyKind());
  EXPECT_EQ(fixture.received[0].senderHost, "127.0.0.1");
  EXPECT_NE(fixture.received[0].senderPort, 0);

  // A bundle's messages come at once, in bundle order.
  lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
  // The bundle takes charge of both messages, and the recursive free releases them with it.
  // Freeing them here as well would release them twice.
  lo_message first = lo_message_new();
  lo_message_add_int32(first, 1);
  lo_message second = lo_message_new();
  lo_message_add_int32(second, 2);
  lo_bundle_add_message(bundle, "/first", first);
  lo_bundle_add_message(bundle, "/second", second);
  ASSERT_GT(lo_send_bundle(client.address, bundle), 0);
  lo_bundle_free_recursive(bundle);
  ASSERT_TRUE(fixture.waitForReceived(3));
  EXPECT_EQ(fixture.received[1].message.addressPattern, "/first");
  EXPECT_EQ(fixture.received[2].message.addressPattern, "/second");
}

INSTANTIATE_TEST_SUITE_P(UdpAndTcp, OSCHelperTransport,
                         ::testing::Values(LoTransport::udp, LoTransport::tcpSlip, LoTransport::tcpLength),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must differ from one another.
                           switch (info.param) {
                             case LoTransport::udp: return "udp";
                             case LoTransport::tcpSlip: return "tcpSlip";
                             case LoTransport::tcpLength: return "tcpLength";
                           }
                           return "";
                         });

// An answer to a peer connected over TCP goes back on its connection, in the framing it used,
// over IPv4 and IPv6 alike.
TEST(OSCHelper, AnswersATcpPeerOnItsConnectionInItsFraming) {
  OSCFixture server;
  ASSERT_TRUE(server.start(false, true));
  struct Case {
    const char* name;
    QHostAddress host;
    // Frames the request and also the expected answer, so a reply in the other framing fails the
    // comparison.
    QByteArray (*frame)(const QByteArray&);
  };
  const Case cases[] = {{"slip", QHostAddress(QHostAddress::LocalHost), &SlipFraming::encode},
                        {"length", QHostAddress(QHostAddress::LocalHost), &OSCStreamFraming::encodeLengthPrefixed},
                        {"slip over IPv6", QHostAddress(QHostAddress::LocalHostIPv6), &SlipFraming::encode},
                        {"length over IPv6", QHostAddress(QHostAddress::LocalHostIPv6), &OSCStreamFraming::encodeLengthPrefixed}};
  for (const auto& c : cases) {
    QTcpSocket peer;
    peer.connectToHost(c.host, server.port);
    ASSERT_TRUE(peer.waitForConnected(10000)) << c.name;
    // One server serves all four cases and its list keeps growing, so each case waits for one
    // message more than there were before it.
    const auto before = server.received.size();
    peer.write(c.frame(*OSCCodec::encodeMessage(OSCMessage{"/quorvel/ping", {}})));
    ASSERT_TRUE(server.waitForReceived(before + 1)) << c.name;
    const auto& from = server.received.back();
    EXPECT_EQ(from.senderHost, c.host.toString()) << c.name;
    EXPECT_EQ(from.senderPort, peer.localPort());
    OSCDestination reply;
    reply.name = QStringLiteral("reply");
    // Only name, host and port are filled in. The transport stays at its default, and the answer
    // still travels over the open connection, because host and port are those of a connected peer.
    reply.host = from.senderHost;
    reply.port = from.senderPort;
    const QByteArray pong = *OSCCodec::encodeMessage(OSCMessage{"/quorvel/pong", {OSCArgument::int32(1)}});
    ASSERT_TRUE(await<OSCHelper::Result>([&](auto done) { server.helper->send(OSCMessage{"/quorvel/pong", {OSCArgument::int32(1)}}, reply, done); }))
        << c.name;
    const QByteArray expected = c.frame(pong);
    QByteArray answer;
    // TCP may deliver the answer in several pieces, so they are collected until enough bytes are
    // there. Surplus bytes are kept and make the comparison below fail.
    ASSERT_TRUE(waitFor([&] {
      peer.waitForReadyRead(50);
      answer += peer.readAll();
      return answer.size() >= expected.size();
    })) << c.name;
    EXPECT_EQ(answer, expected) << c.name;
  }
}

// A socket standing in for the system's: IPv6 opens or binds as the case says.
struct StubSocket {
  using endpoint_type = asio::ip::udp::endpoint;
  // The two errors are set by each case, while bound and v6Only record what the code under test
  // did and start out empty. The test fills the struct by position, so the order of the members
  // matters.
  boost::system::error_code v6OpenError, v6BindError;
  std::optional<endpoint_type> bound;
  std::optional<bool> v6Only;

  // Opening for IPv4 succeeds in every case; only IPv6 can be made to fail.
  void open(const asio::ip::udp& protocol, boost::system::error_code& ec) {
    ec = protocol == asio::ip::udp::v6() ? v6OpenError : boost::system::error_code{};
  }
  void set_option(const asio::ip::v6_only& option, boost::system::error_code& ec) {
    // An empty v6Only means that the option was never touched, which is not the same as false,
    // where it was switched off so that the socket takes IPv4 too.
    v6Only = option.value();
    ec = {};
  }
  void bind(const endpoint_type& endpoint, boost::system::error_code& ec) {
    ec = endpoint.address().is_v6() ? v6BindError : boost::system::error_code{};
    // A failed bind leaves no trace, so bound holds the address that was finally taken, or
    // nothing.
    if (!ec) bound = endpoint;
  }
  // Closing does not clear what was recorded, so a case that falls back to IPv4 still shows what
  // was done to the IPv6 socket before.
  void close(boost::system::error_code& ec) { ec = {}; }
};

// Every interface is one IPv6 socket that takes IPv4 too, or IPv4 alone where IPv6 is missing;
// a taken port stays an error; a given address is bound as it is.
TEST(OSCSocketBinding, EveryInterfaceMeansBothFamiliesOrIPv4WithoutIPv6) {
  namespace error = asio::error;
  const auto every = asio::ip::address(asio::ip::address_v6::any());
  struct Case {
    const char* name;
    asio::ip::address address;
    boost::system::error_code v6OpenError, v6BindError;
    std::optional<asio::ip::udp::endpoint> bound;
    std::optional<bool> v6Only;
    boost::system::error_code result;
  };
  // Two failures lead to IPv4. If the family is missing, opening fails before the option is set,
  // so v6Only stays empty; if the IPv6 address is refused, the option was already set to false. A
  // port in use does not fall back: the error is returned and nothing is bound. A given address,
  // even an IPv6 one, is bound without touching the option.
  const Case cases[] = {
      {"dual stack", every, {}, {}, asio::ip::udp::endpoint(every, 9000), false, {}},
      {"no IPv6 family", every, error::address_family_not_supported, {},
       asio::ip::udp::endpoint(asio::ip::address_v4::any(), 9000), std::nullopt, {}},
      {"IPv6 refused", every, {}, make_error_code(boost::system::errc::address_not_available),
       asio::ip::udp::endpoint(asio::ip::address_v4::any(), 9000), false, {}},
      {"port taken", every, {}, error::address_in_use, std::nullopt, false, error::address_in_use},
      {"one IPv4 address", asio::ip::make_address("127.0.0.1"), {}, {},
       asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 9000), std::nullopt, {}},
      {"one IPv6 address", asio::ip::make_address("::1"), {}, {},
       asio::ip::udp::endpoint(asio::ip::make_address("::1"), 9000), std::nullopt, {}},
  };
  for (const auto& c : cases) {
    StubSocket socket{c.v6OpenError, c.v6BindError, {}, {}};
    // The callback leaves both the socket and the error code alone, so the result depends only on
    // the errors the stub was given.
    const auto result = bindOscSocket(socket, c.address, 9000, [](StubSocket&, boost::system::error_code&) {});
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(socket.bound, c.bound) << c.name;
    EXPECT_EQ(socket.v6Only, c.v6Only) << c.name;
  }
}

// With no interface set the server listens on every interface of both families, and a UDP
// sender hears the answer at its own address.
TEST(OSCHelper, AnswersAUdpSenderOverIPv4AndIPv6) {
  OSCFixture server;
  ASSERT_TRUE(server.start(true, false));
  const QByteArray ping = *OSCCodec::encodeMessage(OSCMessage{"/quorvel/ping", {}});
  const QByteArray pong = *OSCCodec::encodeMessage(OSCMessage{"/quorvel/pong", {OSCArgument::int32(1)}});
  // Both families reach the same running server, one after the other, which shows that neither
  // shuts out the other.
  for (const QHostAddress& host : {QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress(QHostAddress::LocalHost)}) {
    SCOPED_TRACE(host.toString().toStdString());
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(host, 0));
    const auto before = server.received.size();
    ASSERT_EQ(peer.writeDatagram(ping, host, server.port), ping.size());
    ASSERT_TRUE(server.waitForReceived(before + 1));
    const auto& from = server.received.back();
    EXPECT_EQ(from.senderHost, host.toString());
    EXPECT_EQ(from.senderPort, peer.localPort());
    OSCDestination reply;
    reply.name = QStringLiteral("reply");
    reply.host = from.senderHost;
    reply.port = from.senderPort;
    ASSERT_TRUE(await<OSCHelper::Result>([&](auto done) { server.helper->send(OSCMessage{"/quorvel/pong", {OSCArgument::int32(1)}}, reply, done); }));
    ASSERT_TRUE(waitFor([&] { return peer.hasPendingDatagrams() || peer.waitForReadyRead(50); }));
    // One datagram holds one whole packet, so the answer is read in one go, unlike the TCP case
    // where the pieces have to be collected.
    QByteArray answer(int(peer.pendingDatagramSize()), Qt::Uninitialized);
    peer.readDatagram(answer.data(), answer.size());
    EXPECT_EQ(answer, pong);
  }
}

TEST(OSCHelper, MalformedPacketsAreDroppedAndTheServerKeepsRunning) {
  using namespace std::string_view_literals;
  OSCFixture fixture;
  ASSERT_TRUE(fixture.start());
  // The outer optional tells whether the callback has run, the inner one whether it was given a
  // message.
  std::optional<std::optional<OSCMessage>> learnt;  // junk must not complete a pending learn
  fixture.helper->learnOSCMessage([&](auto message) { learnt = message; });
  asio::io_context io;
  asio::ip::udp::socket udp(io, asio::ip::udp::v4());
  const asio::ip::udp::endpoint server(asio::ip::make_address("127.0.0.1"), fixture.port);
  // Each whole, embedded zeros included: text, a message cut inside its type tags, and a
  // bundle whose element claims 127 bytes that never come.
  for (const std::string_view junk : {"garbage"sv, "/a\0\0,zz\0"sv, "#bundle\0\0\0\0\0\0\0\0\0\0\0\0\x7f"sv})
    udp.send_to(asio::buffer(junk.data(), junk.size()), server);
  asio::ip::tcp::socket tcp(io);
  tcp.connect(asio::ip::tcp::endpoint(server.address(), fixture.port));
  // The byte 0xC0 marks the end of a SLIP frame, so the framing accepts this as one whole frame
  // and the failure comes only when its content is read as OSC. The literal's closing zero is left
  // out of the write.
  const char junkFrame[] = "\xC0not osc at all\xC0";
  asio::write(tcp, asio::buffer(junkFrame, sizeof junkFrame - 1));
  LoAddress client(LoTransport::udp, fixture.port);
  // The first readable message completes the learn request and is used up by it, so the received
  // list starts with the one sent after it.
  lo_send(client.address, "/learnt", "");
  ASSERT_TRUE(waitFor([&] { return learnt.has_value(); }));
  ASSERT_TRUE(learnt->has_value());
  EXPECT_EQ((*learnt)->addressPattern, "/learnt");
  lo_send(client.address, "/after", "i", 1);
  ASSERT_TRUE(fixture.waitForReceived(1));
  // A new connection, so this shows that the TCP server still accepts peers after the junk frame,
  // not that the junk connection survived.
  LoAddress tcpClient(LoTransport::tcpSlip, fixture.port);
  lo_send(tcpClient.address, "/after/tcp", "i", 2);
  ASSERT_TRUE(fixture.waitForReceived(2));
  EXPECT_EQ(fixture.received[0].message.addressPattern, "/after");
  EXPECT_EQ(fixture.received[1].message.addressPattern, "/after/tcp");
  EXPECT_TRUE(await<bool>([&](auto done) { fixture.helper->isServerRunning(done); }));
}

// Colours and arrays arrive as text arguments; a packet that cannot be read is dropped with
// the reason in the log.
TEST(OSCHelper, ColoursAndArraysArriveAsTextAndADroppedPacketSaysWhy) {
  test::LogCapture capture("OSC");
  OSCFixture fixture;
  ASSERT_TRUE(fixture.start(true, false));
  asio::io_context io;
  asio::ip::udp::socket udp(io, asio::ip::udp::v4());
  const asio::ip::udp::endpoint server(asio::ip::make_address("127.0.0.1"), fixture.port);
  // An OSC string ends in a zero and is padded to a multiple of four bytes: the address takes 8
  // and the type tags take 4, which makes the 12 bytes sent. The zero that the compiler adds is
  // not part of the packet.
  const char unknown[] = "/bad\0\0\0\0,z\0\0";
  udp.send_to(asio::buffer(unknown, 12), server);
  // 24 bytes: 8 for the address, 8 for the padded type tags, 4 for the colour and 4 for the
  // integer inside the array. The colour bytes FF 80 00 01 become "255 128 0 1", and the array
  // holding 5 becomes "[5]".
  const char colourAndArray[] = "/rgb\0\0\0\0,r[i]\0\0\0\xFF\x80\x00\x01\0\0\0\x05";
  udp.send_to(asio::buffer(colourAndArray, 24), server);
  // The unreadable packet was sent first, so by the time this one has arrived the reason for the
  // drop is expected in the log.
  ASSERT_TRUE(fixture.waitForReceived(1));
  EXPECT_EQ(fixture.received[0].message,
            (OSCMessage{"/rgb", {OSCArgument::string("255 128 0 1"), OSCArgument::string("[5]")}}));
  const auto dropped = capture.entriesContaining("Dropped OSC packet");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_NE(dropped[0].find("unknown argument type 'z'"), std::string::npos) << dropped[0];
}

TEST(OSCHelper, ReceivedAddressesAndArgumentsAreLoggedOnOneLine) {
  test::LogCapture capture("OSC");
  OSCFixture fixture;
  ASSERT_TRUE(fixture.start());
  LoAddress client(LoTransport::udp, fixture.port);
  // A line break or an escape sequence written raw could make one message look like several log
  // entries or disturb a terminal.
  ASSERT_GT(lo_send(client.address, "/cue\ndebug|forged entry", "s", "go\r\n\x1b[2Kdone"), 0);
  ASSERT_TRUE(fixture.waitForReceived(1));
  EXPECT_EQ(fixture.received[0].message.addressPattern, "/cue\ndebug|forged entry");  // delivered unchanged
  const auto received = capture.entriesContaining("Received OSC");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].find_first_of("\r\n\x1b"), std::string::npos) << received[0];
  // A raw string: the log must hold a backslash followed by the letter n in place of the line
  // break. The bar is left as it is.
  EXPECT_NE(received[0].find(R"(/cue\ndebug|forged entry)"), std::string::npos) << received[0];
  EXPECT_TRUE(capture.entriesContaining("forged").size() == 1u);
}

// Idle peers cannot hold every slot: with all taken, the connection idle longest gives way to
// the new one, and the others go on delivering.
TEST(OSCHelper, WhenEveryTcpSlotIsTakenTheLongestIdleConnectionGivesWay) {
  OSCFixture fixture;
  ASSERT_TRUE(fixture.start(false, true));
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  // Runs one time more than there are slots, so the last connection is the one that forces another
  // out.
  for (std::size_t i = 0; i <= OSCTcpServer::kMaxConnections; ++i) {
    sockets.push_back(std::make_unique<QTcpSocket>());
    sockets.back()->connectToHost(QHostAddress::LocalHost, fixture.port);
    ASSERT_TRUE(sockets.back()->waitForConnected(10000));
    // Each accepted before the next arrives, so the first is the one idle longest.
    if (i + 1 < OSCTcpServer::kMaxConnections) test::spinEventLoop(std::chrono::milliseconds(2));
  }
  // The server may have closed the first connection already, and waitForDisconnected() returns
  // false for a socket that is no longer connected, so the state is looked at first.
  EXPECT_TRUE(sockets.front()->state() == QAbstractSocket::UnconnectedState ||
              sockets.front()->waitForDisconnected(10000));
  // A successful connect shows only that the system took the connection. A delivered message shows
  // that the server accepted it and reads from it.
  sockets.back()->write(SlipFraming::encode(*OSCCodec::encodeMessage(OSCMessage{"/newest", {}})));
  ASSERT_TRUE(sockets.back()->waitForBytesWritten(5000));
  ASSERT_TRUE(fixture.waitForReceived(1));
  // The second socket is the next longest idle, so it would be the first to go if more than one
  // connection were closed.
  sockets[1]->write(SlipFraming::encode(*OSCCodec::encodeMessage(OSCMessage{"/still/open", {}})));
  ASSERT_TRUE(sockets[1]->waitForBytesWritten(5000));
  ASSERT_TRUE(fixture.waitForReceived(2));
  EXPECT_EQ(fixture.received[0].message.addressPattern, "/newest");
  EXPECT_EQ(fixture.received[1].message.addressPattern, "/still/open");
}

// A peer that sends nothing for the idle timeout is closed; one that keeps sending stays.
TEST(OSCTcpServer, IdleConnectionsAreClosedAfterTheTimeout) {
  ActorRuntime runtime{1};
  const auto strand = runtime.makeStrand();
  // Atomic because the server's callback counts on a thread of the runtime while the test reads
  // the count on its own.
  std::atomic<int> frames{0};
  OSCTcpServer::Limits limits;
  // Four times the 100 ms between the busy peer's sends, so a slow machine can delay one by up to
  // about 300 ms before that peer looks idle.
  limits.idleTimeout = std::chrono::milliseconds(400);
  auto server = OSCTcpServer::start(strand, asio::ip::make_address("127.0.0.1"), 0,
                                    [&frames](const QByteArray&, const asio::ip::tcp::endpoint&, OSCReplyHold) { ++frames; }, limits);
  ASSERT_TRUE(server);
  const auto port = (*server)->port();
  QTcpSocket idle, busy;
  idle.connectToHost(QHostAddress::LocalHost, port);
  busy.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(idle.waitForConnected(5000) && busy.waitForConnected(5000));
  const QByteArray frame = SlipFraming::encode(*OSCCodec::encodeMessage(OSCMessage{"/keep", {}}));
  // The busy peer sends every 100 ms for twice the timeout and stays connected meanwhile.
  for (int i = 0; i < 8; ++i) {
    busy.write(frame);
    // Qt only buffers a write, so this pushes the frame out now and keeps the gaps between frames
    // even.
    busy.waitForBytesWritten(1000);
    test::spinEventLoop(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(idle.state() == QAbstractSocket::UnconnectedState || idle.waitForDisconnected(5000));
  EXPECT_EQ(busy.state(), QAbstractSocket::ConnectedState);
  // All eight frames arrive, so staying connected did not cost any of them.
  EXPECT_TRUE(waitFor([&] { return frames.load() == 8; }));
  // Once quiet, it goes too.
  EXPECT_TRUE(busy.waitForDisconnected(5000));
  std::atomic<bool> stopped{false};
  // Stopping runs on the strand the server was started with, and the copied pointer keeps the
  // server alive until then. The test waits for it because the server's callback refers to the
  // local counter.
  asio::post(strand, [s = *server, &stopped] {
    s->stop();
    stopped = true;
  });
  EXPECT_TRUE(waitFor([&] { return stopped.load(); }));
}

TEST(OSCHelper, LearnTakesTheNextMessageOnly) {
  OSCFixture fixture;
  ASSERT_TRUE(fixture.start(true, false));
  std::optional<std::optional<OSCMessage>> first, second;
  fixture.helper->learnOSCMessage([&](auto message) { first = message; });
  // Only one request can be pending. The second one completes the first with an empty value
  // straight away, without any message having arrived.
  fixture.helper->learnOSCMessage([&](auto message) { second = message; });
  ASSERT_TRUE(waitFor([&] { return first.has_value(); }));
  EXPECT_FALSE(first->has_value());  // replaced by the second request
  LoAddress client(LoTransport::udp, fixture.port);
  lo_send(client.address, "/learn/me", "f", 0.5f);
  ASSERT_TRUE(waitFor([&] { return second.has_value(); }));
  ASSERT_TRUE(second->has_value());
  EXPECT_EQ((*second)->addressPattern, "/learn/me");
  lo_send(client.address, "/next", "");
  ASSERT_TRUE(fixture.waitForReceived(1));
  // The learnt message is missing from the list: it went to the learn callback instead of the
  // normal handler.
  EXPECT_EQ(fixture.received.size(), 1u);
  EXPECT_EQ(fixture.received[0].message.addressPattern, "/next");
}

TEST(OSCHelper, StartFailuresAndFallbacks) {
  asio::io_context io;
  {  // UDP port taken: the error comes back and no server runs.
    OSCFixture fixture;
    const auto port = test::freeOscPort();
    asio::ip::udp::socket blocker(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), port));
    auto result = fixture.startOn(port, true, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, OSCError::Code::bindFailed);
    EXPECT_FALSE(await<bool>([&](auto done) { fixture.helper->isServerRunning(done); }));
  }
  {  // TCP port taken with UDP running: UDP only, no error.
    OSCFixture fixture;
    const auto port = test::freeOscPort();
    // Blocks TCP only. The start counts as successful as long as UDP is up, and the message below
    // shows that it is.
    asio::ip::tcp::acceptor blocker(io, asio::ip::tcp::endpoint(asio::ip::address_v4::any(), port));
    ASSERT_TRUE(fixture.startOn(port, true, true));
    LoAddress client(LoTransport::udp, port);
    lo_send(client.address, "/still/udp", "");
    ASSERT_TRUE(fixture.waitForReceived(1));
    // TCP only on the taken port fails.
    EXPECT_FALSE(fixture.startOn(port, false, true));
    // The UDP server from the earlier start is gone as well: a new start replaces the running
    // server even when the new one fails.
    EXPECT_FALSE(await<bool>([&](auto done) { fixture.helper->isServerRunning(done); }));
  }
  {  // Disabled, or both transports off: nothing runs and nothing fails.
    OSCFixture fixture;
    ASSERT_TRUE(fixture.startOn(test::freeOscPort(), false, false));
    EXPECT_FALSE(await<bool>([&](auto done) { fixture.helper->isServerRunning(done); }));
    // A default configuration is not enabled, so starting with it succeeds and does nothing.
    OSCServerConfiguration off;
    EXPECT_TRUE(await<OSCHelper::Result>([&](auto done) { fixture.helper->startServer(off, done); }));
  }
  {  // An unknown interface is an error; the loopback interface by name works.
    OSCFixture fixture;
    auto unknown = fixture.start(true, true, QStringLiteral("no-such-if0"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().code, OSCError::Code::interfaceNotFound);
    // This is the name of the loopback interface on Linux; other systems may call it something
    // else. The same helper starts normally after the failed attempt.
    ASSERT_TRUE(fixture.start(true, true, QStringLiteral("lo")));
    LoAddress client(LoTransport::udp, fixture.port);
    lo_send(client.address, "/on/lo", "");
    ASSERT_TRUE(fixture.waitForReceived(1));
  }
}

// An enabled destination on this machine. Its id stays with it when it is copied, and the helper
// finds connections and health records by that id, so tests edit a copy to stand for an edited
// destination.
OSCDestination destination(QString name, std::uint16_t port, OSCTransport transport = OSCTransport::udp) {
  OSCDestination d;
  d.name = std::move(name);
  d.host = "127.0.0.1";
  d.port = port;
  d.transport = transport;
  return d;
}

TEST(OSCHelper, SendsToDestinationsOverUdpAndTcp) {
  OSCFixture receiver;
  ASSERT_TRUE(receiver.start());
  OSCFixture sender;
  auto udp = destination("udp", receiver.port);
  auto tcp = destination("tcp", receiver.port, OSCTransport::tcp);
  awaitVoid([&](auto done) { sender.helper->updateDestinations({udp, tcp}, done); });
  // The space before the address and the line break after it are removed on sending, so the
  // receiver sees "/over/udp".
  auto sent = await<OSCHelper::Result>(
      [&](auto done) { sender.helper->send(OSCMessage{" /over/udp\n", {OSCArgument::int32(1)}}, udp, done); });
  ASSERT_TRUE(sent);
  ASSERT_TRUE(receiver.waitForReceived(1));
  EXPECT_EQ(receiver.received[0].message, (OSCMessage{"/over/udp", {OSCArgument::int32(1)}}));
  // The large number and the fraction are already text in this message, so nothing is converted on
  // the way and it has to arrive equal to what was sent.
  ASSERT_TRUE(await<OSCHelper::Result>([&](auto done) { sender.helper->send(everyKind(), tcp, done); }));
  ASSERT_TRUE(receiver.waitForReceived(2));
  EXPECT_EQ(receiver.received[1].message, everyKind());
  auto health = await<DestinationHealth>([&](auto done) { sender.helper->health(tcp.id, done); });
  EXPECT_EQ(health.status.state, DestinationHealth::State::healthy);
  EXPECT_TRUE(health.lastSuccessfulSend.has_value());
}

// A TCP destination served by liblo (its server, as OSC tools and scripts run it) gets what is
// sent to it.
TEST(OSCHelper, ALibloTcpServerReceivesWhatIsSentToIt) {
  struct Heard {
    std::vector<std::string> paths;
  } heard;
  // Without a port liblo picks a free one, which is read back below for the destination.
  lo_server server = lo_server_new_with_proto(nullptr, LO_TCP, nullptr);
  ASSERT_NE(server, nullptr);
  // A null path and null types match any message, so one that arrives under a wrong address is
  // recorded too and fails the last check.
  lo_server_add_method(server, nullptr, nullptr,
                       [](const char* path, const char*, lo_arg**, int, lo_message, void* data) -> int {
                         static_cast<Heard*>(data)->paths.emplace_back(path);
                         return 0;
                       },
                       &heard);
  OSCFixture sender;
  auto tcp = destination("liblo", static_cast<std::uint16_t>(lo_server_get_port(server)), OSCTransport::tcp);
  awaitVoid([&](auto done) { sender.helper->updateDestinations({tcp}, done); });
  // This completes before liblo has read anything, since its server only runs in the loop below.
  // Success therefore means that the packet was handed to a connection, not that the peer has
  // processed it.
  ASSERT_TRUE(await<OSCHelper::Result>([&](auto done) { sender.helper->send(OSCMessage{"/to/liblo", {}}, tcp, done); }));
  // Each call waits at most 20 ms, and accepting the connection and reading the message may take
  // more than one call.
  EXPECT_TRUE(waitFor([&] {
    lo_server_recv_noblock(server, 20);
    return !heard.paths.empty();
  }));
  lo_server_free(server);
  ASSERT_EQ(heard.paths.size(), 1u);
  EXPECT_EQ(heard.paths[0], "/to/liblo");
}

// Editing a TCP destination's port (or host) moves its sends to the new peer, whether the edit
// arrives as a new destination list or only with the send.
TEST(OSCHelper, AnEditedTcpDestinationSendsToItsNewPeer) {
  OSCFixture first, second;
  ASSERT_TRUE(first.start(false, true));
  ASSERT_TRUE(second.start(false, true));
  OSCFixture sender;
  // The same id is used throughout and only the port changes, so the helper has to notice that its
  // open connection leads to the wrong peer.
  auto desk = destination("desk", first.port, OSCTransport::tcp);
  awaitVoid([&](auto done) { sender.helper->updateDestinations({desk}, done); });
  ASSERT_TRUE(await<OSCHelper::Result>([&](auto done) { sender.helper->send(OSCMessage{"/one", {}}, desk, done); }));
  ASSERT_TRUE(first.waitForReceived(1));

  desk.port = second.port;
  awaitVoid([&](auto done) { sender.helper->updateDestinations({desk}, done); });
  ASSERT_TRUE(await<OSCHelper::Result>([&](auto done) { sender.helper->send(OSCMessage{"/two", {}}, desk, done); }));
  ASSERT_TRUE(second.waitForReceived(1));
  EXPECT_EQ(second.received[0].message.addressPattern, "/two");

  desk.port = first.port;  // this time the list is not updated first
  ASSERT_TRUE(await<OSCHelper::Result>([&](auto done) { sender.helper->send(OSCMessage{"/three", {}}, desk, done); }));
  ASSERT_TRUE(first.waitForReceived(2));
  EXPECT_EQ(first.received[1].message.addressPattern, "/three");
  // Still only "/two": the third message did not go out over the connection left from the earlier
  // port.
  EXPECT_EQ(second.received.size(), 1u);
}

TEST(OSCHelper, HealthCountsFailuresAndRecovers) {
  OSCFixture receiver;
  ASSERT_TRUE(receiver.start());
  OSCFixture sender;
  auto broken = destination("broken", receiver.port, OSCTransport::tcp);
  // An empty host makes each send fail at once, without depending on the network.
  broken.host = "";
  awaitVoid([&](auto done) { sender.helper->updateDestinations({broken}, done); });
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(await<OSCHelper::Result>([&](auto done) { sender.helper->send(OSCMessage{"/x", {}}, broken, done); }));
  auto health = await<DestinationHealth>([&](auto done) { sender.helper->health(broken.id, done); });
  EXPECT_EQ(health.status.text(), "Degraded (3 failures)");
  ASSERT_TRUE(health.lastFailureMessage.has_value());
  const auto failedAt = health.lastFailure;

  // A copy with the same id, so the success below is counted on the record that already holds
  // three failures.
  auto fixed = broken;
  fixed.host = "127.0.0.1";
  awaitVoid([&](auto done) { sender.helper->updateDestinations({fixed}, done); });
  ASSERT_TRUE(await<OSCHelper::Result>([&](auto done) { sender.helper->send(OSCMessage{"/x", {}}, fixed, done); }));
  ASSERT_TRUE(receiver.waitForReceived(1));  // queued until the connection is up
  health = await<DestinationHealth>([&](auto done) { sender.helper->health(fixed.id, done); });
  EXPECT_EQ(health.status.state, DestinationHealth::State::healthy);
  EXPECT_EQ(health.consecutiveFailures, 0);
  // A success sets the count of consecutive failures back to 0 but keeps the time of the last one.
  EXPECT_EQ(health.lastFailure, failedAt);

  // Disabled: nothing sent, health unchanged. Removed: the record goes.
  fixed.isEnabled = false;
  // Sending to a disabled destination reports success, so callers need not check for it first. The
  // count at the end shows that the packet never left.
  EXPECT_TRUE(await<OSCHelper::Result>([&](auto done) { sender.helper->send(OSCMessage{"/no", {}}, fixed, done); }));
  awaitVoid([&](auto done) { sender.helper->updateDestinations({}, done); });
  health = await<DestinationHealth>([&](auto done) { sender.helper->health(fixed.id, done); });
  EXPECT_EQ(health.status.state, DestinationHealth::State::unknown);
  test::spinEventLoop(std::chrono::milliseconds(100));
  EXPECT_EQ(receiver.received.size(), 1u);
}

TEST(OSCHelper, ATcpSendToAClosedPortFailsInsteadOfReportingSuccess) {
  OSCFixture sender;
  // Nothing listens there: the packet only waits for a connection that is refused.
  auto closed = destination("closed", test::freeOscPort(), OSCTransport::tcp);
  awaitVoid([&](auto done) { sender.helper->updateDestinations({closed}, done); });
  auto sent = await<OSCHelper::Result>([&](auto done) { sender.helper->send(OSCMessage{"/x", {}}, closed, done); });
  ASSERT_FALSE(sent);
  // The result is held back until the connection attempt has ended. Reporting success when the
  // packet was merely queued would hide the refusal from the caller.
  EXPECT_EQ(sent.error().code, OSCError::Code::connectFailed);
  auto health = await<DestinationHealth>([&](auto done) { sender.helper->health(closed.id, done); });
  EXPECT_EQ(health.status.state, DestinationHealth::State::degraded);
  EXPECT_FALSE(health.lastSuccessfulSend.has_value());
  // Unlisted (a reply target): the caller hears the failure too.
  auto unlisted = destination("unlisted", test::freeOscPort(), OSCTransport::tcp);
  // This destination was never listed, so it has no health record, and the returned result is the
  // only sign of the failure.
  EXPECT_FALSE(await<OSCHelper::Result>([&](auto done) { sender.helper->send(OSCMessage{"/y", {}}, unlisted, done); }));
}

TEST(OSCHelper, SendToSeveralDestinationsGoesOnPastAFailure) {
  OSCFixture receiver;
  ASSERT_TRUE(receiver.start(true, false));
  OSCFixture sender;
  auto first = destination("first", receiver.port);
  auto failing = destination("failing", receiver.port, OSCTransport::tcp);
  failing.host = "";
  auto third = destination("third", receiver.port);
  auto disabled = destination("disabled", receiver.port);
  disabled.isEnabled = false;
  const QList<OSCDestination> all{first, failing, third, disabled};
  awaitVoid([&](auto done) { sender.helper->updateDestinations(all, done); });
  // Without an id the message goes to every enabled destination in the list. Of the four, two
  // receive it, one fails and is returned, and the disabled one is passed over without counting as
  // a failure.
  const auto failures = await<std::vector<OSCHelper::SendFailure>>(
      [&](auto done) { sender.helper->send(OSCSend{std::nullopt, OSCMessage{"/all", {}}}, all, done); });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].destinationName, "failing");
  EXPECT_EQ(failures[0].error.code, OSCError::Code::connectFailed);
  ASSERT_TRUE(receiver.waitForReceived(2));
  // With an id only that destination is addressed. The disabled one is passed over even when it is
  // named, and no failure is returned for it either.
  for (const auto& id : {third.id, disabled.id}) {
    const auto none = await<std::vector<OSCHelper::SendFailure>>([&](auto done) {
      sender.helper->send(OSCSend{id, OSCMessage{id == third.id ? "/one" : "/none", {}}}, all, done);
    });
    EXPECT_TRUE(none.empty());
  }
  ASSERT_TRUE(receiver.waitForReceived(3));
  test::spinEventLoop(std::chrono::milliseconds(100));
  // Two from the send to all and one from the send to the third. The wait before this gives a
  // wrongly sent "/none" time to arrive.
  ASSERT_EQ(receiver.received.size(), 3u);
  EXPECT_EQ(receiver.received[2].message.addressPattern, "/one");
}

TEST(OSCHelper, RepliesToUnlistedDestinationsLeaveNoRecord) {
  OSCFixture receiver;
  ASSERT_TRUE(receiver.start(true, false));
  OSCFixture sender;
  // Never passed to updateDestinations(), as with an answer to a peer that merely wrote to us. The
  // send works, but its health stays unknown, so one-off replies do not pile up records.
  auto reply = destination("reply", receiver.port);
  ASSERT_TRUE(await<OSCHelper::Result>([&](auto done) { sender.helper->send(OSCMessage{"/pong", {}}, reply, done); }));
  ASSERT_TRUE(receiver.waitForReceived(1));
  auto health = await<DestinationHealth>([&](auto done) { sender.helper->health(reply.id, done); });
  EXPECT_EQ(health.status.state, DestinationHealth::State::unknown);
}

}  // namespace
}  // namespace quorvel
