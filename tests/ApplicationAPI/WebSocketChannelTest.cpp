/*
 * Drives the server's WebSocket endpoint with loopback clients, from the upgrade to the close.
 * Most tests start the server, open a client that has read its welcome, send JSON commands and
 * read the replies. Events are then published through the server or its WebSocket manager and must
 * reach each client according to its subscriptions and filters. Replies and events arrive on the
 * same connection, so messages are read in order and an unexpected one shows up as a wrong next
 * read.
 */
#include "ApplicationAPI/ServerFixture.h"
#include "support/LoopbackClients.h"

#include <boost/beast/websocket/rfc6455.hpp>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace quorvel::test;
namespace websocket = boost::beast::websocket;

class WebSocketChannelTest : public ServerFixture {
 protected:
  // A client past its welcome message.
  std::unique_ptr<LoopbackWebSocketClient> connected(const std::string& target = "/api/v1/ws") {
    // Reading the welcome here means the next read returns the answer to the test's own first
    // command. Null stands for a failed upgrade or a first message that is not a welcome.
    auto client = std::make_unique<LoopbackWebSocketClient>();
    if (!client->connect(port, target)) return nullptr;
    auto welcome = client->readJSON();
    if (!welcome || (*welcome)["type"] != "welcome") return nullptr;
    return client;
  }

  // Sends a command and returns the reply.
  static nlohmann::json ask(LoopbackWebSocketClient& client, const std::string& command) {
    // EXPECT is used because ASSERT cannot leave a function that returns a value. A failed read
    // gives JSON null, so the caller's check of the reply's type fails without throwing.
    EXPECT_TRUE(client.sendText(command));
    return client.readJSON().value_or(nlohmann::json());
  }
};

TEST_F(WebSocketChannelTest, WelcomesAndAnswersCommands) {
  startServer();
  LoopbackWebSocketClient client;
  ASSERT_TRUE(client.connect(port, "/api/v1/ws"));
  // The raw text is compared, so the order of the keys counts as well as their values.
  EXPECT_EQ(client.readText(), R"({"type":"welcome","message":"Connected to Quorvel WebSocket API",)"
                               R"("streams":["transcript","status","automation","activity"]})");
  struct Case {
    const char* command;
    const char* reply;
  };
  // The rows share one connection and their order matters: the filter on status is refused before
  // the subscribe row and accepted after it. Stream names are matched with their case, so
  // Transcript is unknown, yet unsubscribing from a name that is no stream still succeeds.
  const Case cases[] = {
      {R"({"action":"subscribe"})", R"({"type":"error","message":"Missing 'stream' field"})"},
      {R"({"action":"subscribe","stream":"Transcript"})", R"({"type":"error","message":"Unknown stream: Transcript"})"},
      {R"({"action":"filter","stream":"status","channelId":"A"})",
       R"({"type":"error","message":"Not subscribed to stream: status"})"},
      {R"({"action":"subscribe","stream":"status"})", R"({"type":"subscribed","message":"status"})"},
      {R"({"action":"filter","stream":"status","channelId":"A"})", R"({"type":"filtered","message":"status"})"},
      {R"({"action":"unsubscribe","stream":"nothing"})", R"({"type":"unsubscribed","message":"nothing"})"},
      {R"({"action":"unsubscribe"})", R"({"type":"error","message":"Missing 'stream' field"})"},
      {R"({"action":"ping"})", R"({"type":"error","message":"Unknown action: ping"})"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(client.sendText(c.command));
    EXPECT_EQ(client.readText(), c.reply) << c.command;
  }
  // Nothing comes back for a pong, unreadable text or binary data: the next reply is the next command's.
  ASSERT_TRUE(client.sendText(R"({"action":"pong"})"));
  ASSERT_TRUE(client.sendText("not json"));
  // Valid JSON without an action is passed over in silence, just like text that is not JSON.
  ASSERT_TRUE(client.sendText(R"({"stream":"status"})"));
  // Sent as text, this command got an "Unknown action" error above; as binary it must get nothing.
  ASSERT_TRUE(client.sendBinary(R"({"action":"ping"})"));
  EXPECT_EQ(ask(client, R"({"action":"subscribe","stream":"activity"})")["type"], "subscribed");
}

TEST_F(WebSocketChannelTest, DeliversEventsBySubscriptionAndFilter) {
  startServer();
  auto a = connected();
  auto b = connected();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(ask(*a, R"({"action":"subscribe","stream":"transcript"})")["type"], "subscribed");
  EXPECT_EQ(ask(*a, R"({"action":"filter","stream":"transcript","channelId":"A"})")["type"], "filtered");
  EXPECT_EQ(ask(*a, R"({"action":"subscribe","stream":"automation"})")["type"], "subscribed");
  // This filter names a channel as well as an automation. The completed event for X still has to
  // pass, although its data holds no channel.
  EXPECT_EQ(ask(*a, R"({"action":"filter","stream":"automation","automationId":"X","channelId":"Q"})")["type"],
            "filtered");
  EXPECT_EQ(ask(*b, R"({"action":"subscribe","stream":"status"})")["type"], "subscribed");

  auto& ws = server->webSocketManager();
  // Of these eight events client a gets three: E1 on channel A, the clear that names no channel,
  // and the completion of X. E2 and the clear of B fail its channel filter, Y fails its automation
  // filter, and nobody has subscribed to activity. The channel selection goes to b alone.
  server->publishTranscriptEntry(FakeDataSource::entry("E2", "B"), true);
  server->publishTranscriptEntry(FakeDataSource::entry("E1", "A"), true);
  server->publishTranscriptCleared(std::string("B"));
  server->publishTranscriptCleared(std::nullopt);
  ws.broadcastAutomationTriggered("Y", "Other");
  ws.broadcastAutomationCompleted("X", "Lights", true);
  ws.broadcastActivityAdded({{"id", "1"}});
  ws.broadcastChannelSelected(std::nullopt);

  const auto added = a->readJSON().value();
  EXPECT_EQ(added["stream"], "transcript");
  EXPECT_EQ(added["event"], "transcript.added");
  // Going through text gives the entry the same JSON type as the message read, so key order plays
  // no part in the comparison.
  EXPECT_EQ(added["data"], nlohmann::json::parse(FakeDataSource::entry("E1", "A").dump()));
  // A time such as 2025-01-31T09:15:02Z has 20 characters: 10 for the date, the T, 8 for the time
  // and the Z.
  EXPECT_EQ(std::string(added["timestamp"]).size(), 20u);
  const auto cleared = a->readJSON().value();
  EXPECT_EQ(cleared["event"], "transcript.cleared");
  // A clear for all channels carries an empty object, not a channelId of null.
  EXPECT_EQ(cleared["data"], nlohmann::json::object());
  const auto completed = a->readJSON().value();
  EXPECT_EQ(completed["event"], "automation.completed");
  EXPECT_EQ(completed["data"], nlohmann::json::parse(R"({"automationId":"X","automationName":"Lights","success":true})"));

  const auto selected = b->readJSON().value();
  EXPECT_EQ(selected["event"], "status.channelSelected");
  EXPECT_TRUE(selected["data"].is_null());

  // Unsubscribing and subscribing again drops the filter.
  EXPECT_EQ(ask(*a, R"({"action":"unsubscribe","stream":"transcript"})")["type"], "unsubscribed");
  EXPECT_EQ(ask(*a, R"({"action":"subscribe","stream":"transcript"})")["type"], "subscribed");
  // The entry is on channel B, which the old filter for A held back earlier, so its arrival shows
  // that the filter is gone.
  ws.broadcastTranscriptUpdated(FakeDataSource::entry("E2", "B"));
  EXPECT_EQ(a->readJSON().value()["data"]["channelId"], "B");
}

TEST_F(WebSocketChannelTest, UpgradeNeedsTheExactPathAndTheKey) {
  APIConfiguration configuration;
  configuration.apiKey = "k3y";
  startServer(configuration);
  struct Case {
    const char* target;
    std::vector<std::pair<std::string, std::string>> headers;
    bool accepted;
  };
  // The third row has the right key in the query but a wrong Authorization header and is refused,
  // so the header decides when both are given. A trailing slash or other letter case makes a
  // different path, even with the right key.
  const Case cases[] = {
      {"/api/v1/ws?key=k3y", {}, true},
      {"/api/v1/ws", {{"Authorization", "Bearer k3y"}}, true},
      {"/api/v1/ws?key=k3y", {{"Authorization", "Bearer wrong"}}, false},
      {"/api/v1/ws?key=wrong", {}, false},
      {"/api/v1/ws", {}, false},
      {"/api/v1/ws/?key=k3y", {}, false},
      {"/api/v1/WS?key=k3y", {}, false},
  };
  for (const auto& c : cases) {
    LoopbackWebSocketClient client;
    EXPECT_EQ(client.connect(port, c.target, c.headers), c.accepted) << c.target;
  }
  // Refused upgrades are answered and reported like any other request.
  ASSERT_TRUE(waitForReports(5));
  // Five of the seven rows are refused: three for the key with 401, two for the path with 404. An
  // accepted upgrade reported by now with another status would fail here.
  for (const auto& [method, target, status] : reported()) EXPECT_TRUE(status == 401 || status == 404) << target;
}

TEST_F(WebSocketChannelTest, WithoutAKeyAnyUpgradeOnThePathIsAccepted) {
  startServer();
  // The query is no part of the path match, and a key sent to a server that has none configured is
  // ignored.
  for (const char* target : {"/api/v1/ws", "/api/v1/ws?x=1", "/api/v1/ws?key=anything"}) {
    EXPECT_TRUE(connected(target)) << target;
  }
  LoopbackWebSocketClient client;
  EXPECT_FALSE(client.connect(port, "/api/v1/ws/"));
}

TEST_F(WebSocketChannelTest, AssemblesFragmentsAndAnswersControlFrames) {
  startServer();
  auto client = connected();
  ASSERT_TRUE(client);
  // The two flags mark the last and the first fragment. The cuts fall inside the JSON, so no piece
  // can be read alone, and the single reply shows that the three were joined before decoding.
  ASSERT_TRUE(client->sendFragment(R"({"action":"sub)", false, true));
  ASSERT_TRUE(client->sendFragment(R"(scribe","stream":)", false, false));
  ASSERT_TRUE(client->sendFragment(R"("status"})", true, false));
  EXPECT_EQ(client->readText(), R"({"type":"subscribed","message":"status"})");

  // The server has to answer with the same close code and then drop the connection from its count,
  // which may take a moment and is therefore waited for.
  const auto reason = client->closeWith(websocket::close_code::going_away);
  ASSERT_TRUE(reason);
  EXPECT_EQ(reason->code, websocket::close_code::going_away);
  ASSERT_TRUE(waitForConnections(server->webSocketManager(), 0));
}

TEST_F(WebSocketChannelTest, OversizedMessagesCloseTheConnection) {
  startServer();
  auto client = connected();
  ASSERT_TRUE(client);
  // Spaces before a JSON value are allowed, so the command itself is valid and only its length can
  // keep the reply away.
  client->sendText(std::string(20000, ' ') + R"({"action":"subscribe","stream":"status"})");
  EXPECT_FALSE(client->readText());
  ASSERT_TRUE(waitForConnections(server->webSocketManager(), 0));
}

// The close frame must reach the client before the connection goes, however the message came.
TEST_F(WebSocketChannelTest, AnOversizedFragmentedMessageIsClosedWith1009) {
  startServer();
  // Taken from a default configuration, which is also what startServer() uses here.
  const std::size_t limit = APIConfiguration{}.maxWebSocketMessageBytes;
  for (const std::size_t fragments : {std::size_t(2), std::size_t(4), std::size_t(16), std::size_t(100)}) {
    auto client = connected();
    ASSERT_TRUE(client);
    // The added byte makes up for the rounding down, so the total exceeds twice the limit. With 2
    // fragments the first is already limit + 1 bytes long; with 4 the second crosses the limit;
    // with 100 each is small and the sum has crossed it by the 50th.
    const std::string piece((limit * 2) / fragments + 1, 'x');
    // Writes after the server has given up may fail; what counts is the close it sent.
    for (std::size_t i = 0; i < fragments; ++i) {
      if (!client->sendFragment(piece, i + 1 == fragments, i == 0)) break;
    }
    EXPECT_FALSE(client->readText()) << fragments << " fragments";
    const auto close = client->closeReceived();
    ASSERT_TRUE(close) << fragments << " fragments: " << client->lastError().message();
    EXPECT_EQ(close->code, websocket::close_code::too_big) << fragments << " fragments";
  }
  ASSERT_TRUE(waitForConnections(server->webSocketManager(), 0));
}

TEST_F(WebSocketChannelTest, RefusedUpgradesGetTheErrorEnvelope) {
  APIConfiguration configuration;
  configuration.apiKey = "k3y";
  startServer(configuration);
  // The requests are written by hand, because a regular WebSocket client would not send version 8
  // or leave out its key header.
  const std::string upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  // The first three rows fail on key or path. The last three have both right, so their refusal
  // must come from the handshake itself: a version other than 13 gives 426, while a missing
  // Sec-WebSocket-Key or a method other than GET gives 400.
  const struct {
    std::string request;
    unsigned status;
    const char* code;
  } cases[] = {
      {"GET /api/v1/ws HTTP/1.1\r\n" + upgrade + "Sec-WebSocket-Version: 13\r\n", 401, "UNAUTHORIZED"},
      {"GET /api/v1/ws?key=wrong HTTP/1.1\r\n" + upgrade + "Sec-WebSocket-Version: 13\r\n", 401, "UNAUTHORIZED"},
      {"GET /api/v1/other HTTP/1.1\r\n" + upgrade + "Sec-WebSocket-Version: 13\r\n", 404, "NOT_FOUND"},
      {"GET /api/v1/ws?key=k3y HTTP/1.1\r\n" + upgrade + "Sec-WebSocket-Version: 8\r\n", 426, "UPGRADE_REQUIRED"},
      {"GET /api/v1/ws?key=k3y HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n",
       400, "BAD_REQUEST"},
      {"POST /api/v1/ws?key=k3y HTTP/1.1\r\nContent-Length: 0\r\n" + upgrade + "Sec-WebSocket-Version: 13\r\n", 400,
       "BAD_REQUEST"},
  };
  for (const auto& c : cases) {
    LoopbackHTTPClient client(port);
    // Each row ends with the line break of its last header, so the Host line and one blank line
    // complete the request.
    ASSERT_TRUE(client.write(c.request + "Host: 127.0.0.1\r\n\r\n"));
    const auto response = client.readResponse();
    ASSERT_TRUE(response) << c.request;
    EXPECT_EQ(response->result_int(), c.status) << c.request;
    EXPECT_EQ((*response)[http::field::content_type], "application/json; charset=utf-8") << c.request;
    // With exceptions off, a body that is not JSON becomes a discarded value. That is no object,
    // so the next assertion reports it along with the text.
    const auto body = nlohmann::json::parse(response->body(), nullptr, false);
    ASSERT_TRUE(body.is_object()) << c.request << response->body();
    EXPECT_EQ(body["error"]["code"], c.code) << c.request;
    EXPECT_TRUE(body["error"]["message"].is_string()) << c.request;
    // The server must not keep the connection open for another request after a refusal, which is
    // also why each row opens a new client.
    EXPECT_TRUE(client.closedByServer()) << c.request;
  }
  EXPECT_EQ(connectionsOf(server->webSocketManager()), 0u);
}

TEST_F(WebSocketChannelTest, AClientThatStopsReadingIsLetGo) {
  startServer();
  auto client = connected();
  ASSERT_TRUE(client);
  EXPECT_EQ(ask(*client, R"({"action":"subscribe","stream":"activity"})")["type"], "subscribed");
  // 64 messages of 1 MiB make 64 MiB, more than loopback socket buffers normally take. The client
  // reads nothing after its subscribe reply, so the rest stays unsent on the server, which must
  // then drop the connection.
  const APIRecord big{{"summary", std::string(1024 * 1024, 'x')}};
  for (int i = 0; i < 64; ++i) server->webSocketManager().broadcastActivityAdded(big);
  EXPECT_TRUE(waitForConnections(server->webSocketManager(), 0));
}

TEST_F(WebSocketChannelTest, PingsEveryHeartbeatWithoutSubscriptions) {
  APIServer::Options options;
  // Short enough for two heartbeats to pass within the test.
  options.heartbeatInterval = std::chrono::milliseconds(50);
  startServer({}, options);
  auto client = connected();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->readText(), R"({"type":"ping"})");
  // A second ping shows that the heartbeat repeats instead of firing once.
  EXPECT_EQ(client->readText(), R"({"type":"ping"})");
}

}  // namespace
}  // namespace quorvel
