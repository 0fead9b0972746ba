/*
 * Drives the API server without sockets: bytes are passed in as strings and the bytes it answers
 * come back as strings. The first test sends the same conversations cut into reads of different
 * sizes and expects the same answers, which exercises the parser at its boundaries. The second
 * keeps one connection open over several sends, from the WebSocket upgrade through commands to the
 * closing frame.
 */
#include "ApplicationAPI/APIResources.h"
#include "ApplicationAPI/FakeDataSource.h"
#include "ApplicationAPI/InProcessAPIServer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// The default argument is evaluated anew for each call, so servers made without `data` do not
// share a fake.
InProcessAPIServer makeServer(std::shared_ptr<test::FakeDataSource> data = std::make_shared<test::FakeDataSource>()) {
  return InProcessAPIServer(std::move(data), APIConfiguration{}, std::make_shared<const APIResources>());
}

// The status of every answer, in order.
std::vector<int> statuses(const std::string& output) {
  // Status lines are found anywhere in the output, which is how several answers on one connection
  // are told apart. An answer's body must therefore not contain such text.
  static const std::regex statusLine("HTTP/1\\.1 (\\d{3}) ");
  std::vector<int> found;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), statusLine); it != std::sregex_iterator(); ++it) {
    found.push_back(std::stoi((*it)[1]));
  }
  return found;
}

std::string maskedText(const std::string& payload) {
  // 0x81 is a final text frame; the next byte holds the mask bit and the length, so the payload
  // must be shorter than 126 bytes. The 41-byte command used below gives 0x80 | 41 = 0xA9. The
  // mask key is 1, 2, 3, 4, so byte i is XORed with i % 4 + 1.
  std::string frame{char(0x81), char(0x80 | payload.size()), 1, 2, 3, 4};
  for (std::size_t i = 0; i < payload.size(); ++i) frame.push_back(char(payload[i] ^ (i % 4 + 1)));
  return frame;
}

TEST(InProcessAPIServerTest, AnswersAConnectionAlikeHoweverItsBytesAreSplitIntoReads) {
  auto data = std::make_shared<test::FakeDataSource>();
  auto server = makeServer(data);
  struct Case {
    std::string sent;
    std::vector<int> statuses;
  };
  const Case cases[] = {
      {"GET /api/v1/groups HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n"
       "POST /api/v1/webhooks/cue HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4\r\n\r\nbody"
       "OPTIONS /api/v1/items HTTP/1.1\r\nHost: localhost\r\nOrigin: http://localhost\r\nConnection: close\r\n\r\n",
       {200, 200, 204}},
      {"POST /api/v1/webhooks/chunked HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3\r\n{\"a\r\n3\r\n\":1\r\n1\r\n}\r\n0\r\n\r\n",
       {200}},
      {"GET /api/v1/ping HTTP/1.1\r\nHost : localhost\r\n\r\n", {400}},
      {"GET /api/v1/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
       {101}},
  };
  // Reads of one byte break every token, line end and chunk size apart, while 64 KiB delivers each
  // conversation whole.
  for (const std::size_t readSize : {std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(64 * 1024)}) {
    for (const auto& c : cases) {
      EXPECT_EQ(statuses(server.exchange(c.sent, readSize)), c.statuses)
          << "reads of " << readSize << " bytes: " << c.sent.substr(0, 40);
    }
  }
  // Four read sizes times two webhook requests make eight. The second stored body is put together
  // from the chunks of 3, 3 and 1 bytes.
  ASSERT_EQ(data->webhooks().size(), 8u);
  EXPECT_EQ(data->webhooks()[0].body, "body");
  EXPECT_EQ(data->webhooks()[1].body, "{\"a\":1}");
}

TEST(InProcessAPIServerTest, KeepsAWebSocketSessionOpenBetweenSends) {
  auto server = makeServer();
  auto client = server.connect();
  const std::string upgrade = client->send(
      "GET /api/v1/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  EXPECT_EQ(statuses(upgrade), std::vector<int>{101});
  // The value is derived from the key sent above, as the WebSocket handshake demands; another key
  // would need another value here.
  EXPECT_NE(upgrade.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo="), std::string::npos);
  EXPECT_NE(upgrade.find("\"welcome\""), std::string::npos) << upgrade;

  // Each send gets the answers to its commands, in unmasked text frames, however it is read.
  for (const std::size_t readSize : {std::size_t(1), std::size_t(64 * 1024)}) {
    const std::string answer = client->send(maskedText(R"({"action":"subscribe","stream":"nowhere"})"), readSize);
    EXPECT_EQ(answer.front(), char(0x81));
    EXPECT_NE(answer.find("Unknown stream: nowhere"), std::string::npos) << answer;
    EXPECT_TRUE(client->isOpen());
  }
  // A close frame ends the session: the server answers it and closes.
  const std::string closing = client->send(std::string{char(0x88), char(0x82), 1, 2, 3, 4, char(0x03 ^ 1), char(0xe8 ^ 2)});
  EXPECT_EQ(closing.substr(0, 1), std::string(1, char(0x88)));
  EXPECT_FALSE(client->isOpen());
}

}  // namespace
}  // namespace quorvel
