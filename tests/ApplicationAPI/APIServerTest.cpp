/*
 * Drives a running API server over real loopback sockets and checks what clients see: status
 * codes, headers, exact stream bytes, connection closes and the reports made for each request. A
 * test usually calls startServer first, which sets up the server and the port that the clients
 * connect to, then looks at the server, the fake data source and the reported requests from the
 * test's side. Because the server works concurrently with the test, checks on shared state are
 * preceded by a wait for the expected count. Tests of deadlines replace the clock with one moved
 * by hand, so they wait for the deadlines to be armed before advancing it.
 */
#include "ApplicationAPI/APIResources.h"
#include "ApplicationAPI/ServerFixture.h"
#include "support/LoopbackClients.h"
#include "support/ManualStrandClock.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

using namespace quorvel::test;

class APIServerTest : public ServerFixture {};

// Parsing throws on a body that is not JSON, so a test using this also fails when the server
// answers with plain text or nothing.
nlohmann::json serverBodyOf(const LoopbackResponse& r) { return nlohmann::json::parse(r.body()); }

TEST_F(APIServerTest, ServesRequestsOnTheBoundPortAndReportsThem) {
  startServer();
  EXPECT_TRUE(server->isRunning());
  // Kept to show that the second start neither rebinds nor moves to another port.
  const auto first = server->boundPort();
  EXPECT_TRUE(server->start());  // a second start changes nothing
  EXPECT_EQ(server->boundPort(), first);

  const auto response = requestOnce(port, "GET", "/api/v1/groups?x=1");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->result_int(), 200);
  EXPECT_EQ((*response)[http::field::content_type], "application/json; charset=utf-8");
  EXPECT_EQ((*response)[http::field::content_length], std::to_string(response->body().size()));
  EXPECT_EQ((*response)[http::field::connection], "keep-alive");
  EXPECT_EQ(serverBodyOf(*response)["data"][0]["id"], "G1");
  // The report is awaited apart from the response, and the assertion also guards the index into
  // the list on the next line.
  ASSERT_TRUE(waitForReports(1));
  EXPECT_EQ(reported()[0], Reported("GET", "/api/v1/groups?x=1", 200));
}

TEST_F(APIServerTest, ReportsTargetsWithoutKeysAndLetsWaitingClientsSendTheirBody) {
  startServer();
  ASSERT_TRUE(requestOnce(port, "GET", "/api/v1/ping?key=s3cret&x=1"));
  ASSERT_TRUE(waitForReports(1));
  // Only the key's value is replaced. The path, the parameter name and the parameters after it
  // stay as the client sent them.
  EXPECT_EQ(reported()[0], Reported("GET", "/api/v1/ping?key=<private>&x=1", 200));

  LoopbackHTTPClient client(port);
  // Only the headers go out here. The four announced bytes are held back until the server asks for
  // them, as a client sending Expect: 100-continue may do.
  ASSERT_TRUE(client.write("POST /api/v1/webhooks/late HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n"
                           "Content-Length: 4\r\n\r\n"));
  // The comparison is exact: the interim answer is a status line and a blank line, with no header
  // fields between them.
  EXPECT_EQ(client.readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(client.write("body"));
  const auto response = client.readResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->result_int(), 200);
  ASSERT_EQ(data->webhooks().size(), 1u);
  EXPECT_EQ(data->webhooks()[0].body, "body");
}

TEST_F(APIServerTest, AnswersFromAnotherThreadAndDropsAnswersAfterStop) {
  startServer();
  data->holdStatusReplies();
  LoopbackHTTPClient waiting(port);
  ASSERT_TRUE(waiting.send("GET", "/api/v1/status"));
  // The request must have reached the data source before the release, or there would be no held
  // reply to let go.
  ASSERT_TRUE(waitUntil([&] { return data->heldStatusReplies() == 1; }));
  // The reply is given from a thread that is neither the test's nor one of the server's. Joining
  // it at once means the release has returned before the answer is read.
  std::thread([&] { data->releaseStatusReplies(); }).join();
  const auto response = waiting.readResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(serverBodyOf(*response)["data"]["version"], "late");

  // A reply that comes after the server has gone is dropped.
  LoopbackHTTPClient abandoned(port);
  ASSERT_TRUE(abandoned.send("GET", "/api/v1/status"));
  // The count is one again, not two, because the first release emptied the list of held replies.
  ASSERT_TRUE(waitUntil([&] { return data->heldStatusReplies() == 1; }));
  // Destroys the server while the data source still holds a reply meant for it. The client must
  // see its connection end rather than wait for an answer.
  server.reset();
  EXPECT_TRUE(abandoned.closedByServer());
  // This call is itself the check: the held reply runs with no server behind it and must do no
  // harm. No expectation follows, since there is nobody left to receive an answer.
  data->releaseStatusReplies();
}

TEST_F(APIServerTest, AnswersPipelinedRequestsInOrderOnOneConnection) {
  startServer();
  LoopbackHTTPClient client(port);
  ASSERT_TRUE(client.connected());
  // All three requests leave in one write, so the server has to find where each ends. The middle
  // body is one chunk of 5 bytes, "hello", closed by the zero-size chunk; the GET that follows
  // starts on the very next byte.
  ASSERT_TRUE(client.write(
      "GET /api/v1/groups/G1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "POST /api/v1/webhooks/door/open HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n0\r\n\r\n"
      "GET /api/v1/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  const auto a = client.readResponse();
  const auto b = client.readResponse();
  const auto c = client.readResponse();
  ASSERT_TRUE(a && b && c);
  // Each body is recognisable by its own field (name, triggered, pong), so answers in the wrong
  // order would fail here.
  EXPECT_EQ(serverBodyOf(*a)["data"]["name"], "Group G1");
  EXPECT_EQ(serverBodyOf(*b)["data"]["triggered"], true);
  EXPECT_EQ(serverBodyOf(*c)["data"]["pong"], true);
  ASSERT_EQ(data->webhooks().size(), 1u);
  // The recorded path is what follows /api/v1/webhooks/, with its inner slash kept.
  EXPECT_EQ(data->webhooks()[0].path, "door/open");
  EXPECT_EQ(data->webhooks()[0].body, "hello");
}

TEST_F(APIServerTest, ClosesAfterTheAnswerWhenTheClientDoesNotKeepAlive) {
  startServer();
  // The two requests reach the same result by different rules: HTTP/1.0 closes unless asked to
  // stay open, while HTTP/1.1 stays open unless told to close.
  for (const std::string request : {"GET /api/v1/ping HTTP/1.0\r\n\r\n",
                                    "GET /api/v1/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"}) {
    LoopbackHTTPClient client(port);
    ASSERT_TRUE(client.write(request));
    const auto response = client.readResponse();
    ASSERT_TRUE(response) << request;
    EXPECT_EQ(response->result_int(), 200);
    EXPECT_NE((*response)[http::field::connection], "keep-alive");
    EXPECT_TRUE(client.closedByServer()) << request;
  }
  // HTTP/1.0 asking for keep-alive stays open.
  LoopbackHTTPClient client(port);
  ASSERT_TRUE(client.write("GET /api/v1/ping HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
  ASSERT_TRUE(client.readResponse());
  // A second request on the same client is the proof that the connection was kept after the first
  // answer.
  ASSERT_TRUE(client.write("GET /api/v1/ping HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
  EXPECT_TRUE(client.readResponse());
}

TEST_F(APIServerTest, AnswersPreflightsWithoutAKeyAndAddsCORSHeaders) {
  APIConfiguration configuration;
  configuration.apiKey = "k3y";
  configuration.corsAllowedOrigins = {"http://panel.local"};
  startServer(configuration);

  // No Authorization header is sent although a key is configured. Browsers leave credentials out
  // of preflights, so demanding the key here would block every permitted page.
  const auto preflight = requestOnce(port, "OPTIONS", "/api/v1/anything", {{"Origin", "http://panel.local"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->result_int(), 204);
  EXPECT_EQ((*preflight)["Access-Control-Allow-Origin"], "http://panel.local");
  EXPECT_EQ((*preflight)["Access-Control-Max-Age"], "86400");
  EXPECT_EQ((*preflight)[http::field::content_length], "0");

  const auto other = requestOnce(port, "OPTIONS", "/x", {{"Origin", "http://elsewhere"}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->result_int(), 204);
  // An origin that is not on the list still gets 204, but without the allow header, and it is that
  // absence which makes a browser refuse the real request.
  EXPECT_EQ(other->count("Access-Control-Allow-Origin"), 0u);

  const auto refused = requestOnce(port, "GET", "/api/v1/status", {{"Origin", "http://panel.local"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result_int(), 401);
  EXPECT_EQ((*refused)[http::field::www_authenticate], "Bearer");
  // The refusal carries the CORS header as well; without it a browser would hide the 401 from the
  // page's script.
  EXPECT_EQ((*refused)["Access-Control-Allow-Origin"], "http://panel.local");

  const auto allowed = requestOnce(port, "GET", "/api/v1/status", {{"Authorization", "Bearer k3y"}});
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->result_int(), 200);
  EXPECT_EQ(serverBodyOf(*allowed)["data"]["version"], "1.0");

  // Four requests were made, two OPTIONS and two GET, and preflights and refused requests count
  // among the reports.
  ASSERT_TRUE(waitForReports(4));
  const auto all = reported();
  // Searched for instead of indexed, because each request used its own connection and the test
  // does not rely on the order of their reports.
  EXPECT_NE(std::find(all.begin(), all.end(), Reported("OPTIONS", "/api/v1/anything", 204)), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), Reported("GET", "/api/v1/status", 401)), all.end());
}

TEST_F(APIServerTest, RefusesBadAndOversizedRequestsAndCloses) {
  APIConfiguration configuration;
  // Small limits keep the oversized cases short: 4000 header bytes pass 2048, and both 5000
  // announced and 1500 sent body bytes pass 1024.
  configuration.maxBodyBytes = 1024;
  configuration.maxHeaderBytes = 2048;
  startServer(configuration);
  struct Case {
    std::string request;
    int status;
    const char* code;
  };
  // 1500 is 5dc in hexadecimal, the chunk size written in the case below. That request announces
  // no total length, so the limit has to be applied to the chunk itself.
  const std::string big(1500, 'x');
  // The case with Content-Length 5000 sends no body at all, so its 413 must come from the header
  // alone; a server waiting for the bytes would never answer.
  const Case cases[] = {
      {"NONSENSE\r\n\r\n", 400, "BAD_REQUEST"},
      {"GET /api/v1/ping HTTP/1.1\r\nBad Header\r\n\r\n", 400, "BAD_REQUEST"},
      {"GET /api/v1/ping HTTP/1.1\r\nX-Big: " + std::string(4000, 'h') + "\r\n\r\n", 431,
       "REQUEST_HEADER_FIELDS_TOO_LARGE"},
      {"POST /api/v1/webhooks/a HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", 413, "PAYLOAD_TOO_LARGE"},
      {"POST /api/v1/webhooks/a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5dc\r\n" + big + "\r\n0\r\n\r\n", 413,
       "PAYLOAD_TOO_LARGE"},
      // Strict parsing: a space before a header's colon, and versions other than 1.0 and 1.1.
      {"POST /api/v1/webhooks/a HTTP/1.1\r\nHost : localhost\r\nContent-Length: 0\r\n\r\n", 400, "BAD_REQUEST"},
      {"POST /api/v1/webhooks/a HTTP/1.1\r\nContent-Length\t: 0\r\n\r\n", 400, "BAD_REQUEST"},
      {"POST /api/v1/webhooks/a HTTP/2.0\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n", 505,
       "HTTP_VERSION_NOT_SUPPORTED"},
      {"POST /api/v1/webhooks/a HTTP/0.9\r\nHost: localhost\r\n\r\n", 505, "HTTP_VERSION_NOT_SUPPORTED"},
      {"GET /api/v1/ping HTTP/1.2\r\nHost: localhost\r\n\r\n", 400, "BAD_REQUEST"},
      // A transfer coding other than chunked, alone, before chunked or in a header of its own.
      {"POST /api/v1/webhooks/a HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n", 501,
       "NOT_IMPLEMENTED"},
      {"POST /api/v1/webhooks/a HTTP/1.1\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       501, "NOT_IMPLEMENTED"},
      {"POST /api/v1/webhooks/a HTTP/1.1\r\nTransfer-Encoding: br\r\n\r\nx", 501,
       "NOT_IMPLEMENTED"},
  };
  // Each case needs a connection of its own, since the server closes it after refusing.
  for (const auto& c : cases) {
    LoopbackHTTPClient client(port);
    ASSERT_TRUE(client.write(c.request));
    const auto response = client.readResponse();
    ASSERT_TRUE(response) << c.request.substr(0, 40);
    EXPECT_EQ(response->result_int(), c.status) << c.request.substr(0, 40);
    EXPECT_EQ(serverBodyOf(*response)["error"]["code"], c.code);
    // After a request that could not be framed, the server cannot tell where the next one would
    // begin, so the connection must not be reused.
    EXPECT_TRUE(client.closedByServer());
  }
  EXPECT_TRUE(data->webhooks().empty());
  // Answers of the HTTP layer itself are not reported as requests.
  EXPECT_TRUE(reported().empty());
}

TEST_F(APIServerTest, ClosesConnectionsThatBringNoCompleteRequestInTime) {
  APIConfiguration configuration;
  configuration.requestReadTimeout = std::chrono::milliseconds(300);
  // Time stands still until the test advances this clock, so the deadlines below are exact to the
  // millisecond and do not depend on how fast the machine is.
  auto clock = std::make_shared<test::ManualStrandClock>();
  APIServer::Options options;
  options.clock = clock;
  startServer(configuration, options);
  // The stream is opened before the slow client so that the clock's later movement covers both,
  // and the outcome differs only by what each connection is doing.
  LoopbackHTTPClient stream(port);
  ASSERT_TRUE(stream.send("GET", "/api/v1/transcript/stream"));
  ASSERT_TRUE(stream.readUntil("\r\n\r\n"));
  ASSERT_TRUE(waitForConnections(server->sseManager(), 1));

  // Accepting a connection reads the clock once for each of two deadlines. Waiting for two more
  // readings than before ensures that both are armed at the current time; advancing earlier would
  // start them late.
  const int readsBefore = clock->reads();
  LoopbackHTTPClient trickling(port);
  ASSERT_TRUE(waitUntil([&] { return clock->reads() >= readsBefore + 2; }));
  ASSERT_TRUE(trickling.write("GET /api/v1/ping HTTP/1.1\r\nHo"));
  // One millisecond short of the 300 allowed: the stream and the trickling client are both still
  // there. The next millisecond reaches the deadline and leaves only the stream.
  clock->advance(std::chrono::milliseconds(299));
  EXPECT_EQ(server->connectionCount(), 2u);
  clock->advance(std::chrono::milliseconds(1));
  // The count is read without waiting, so the test depends on advance having run the timers that
  // fell due before it returns.
  EXPECT_EQ(server->connectionCount(), 1u);
  EXPECT_TRUE(trickling.closedByServer());

  // The event stream outlived the same wait.
  server->publishTranscriptCleared(std::nullopt);
  EXPECT_EQ(stream.readUntil("\n\n"), "event: transcript.cleared\ndata: {}\n\n");
}

TEST_F(APIServerTest, ReportsWhyItCannotBind) {
  startServer();
  APIConfiguration same;
  same.port = port;
  // Uses the port the fixture's server is listening on, so the bind must fail for as long as that
  // server runs.
  APIServer second(data, same);
  const auto failed = second.start();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, APIServerStartupError::Kind::bindFailed);
  EXPECT_EQ(failed.error().reason, APIServerStartupError::BindFailureReason::addressInUse);
  // A port in use may become free later, which makes this failure worth retrying; the bad host and
  // the port out of range further down are failures of another kind.
  EXPECT_TRUE(failed.error().isRetryable());
  // Finding the text at position 0, with the search limited to position 0, is a test for a prefix.
  // The rest of the description is left open.
  EXPECT_EQ(failed.error().description().rfind("Application API server failed to bind: ", 0), 0u);
  EXPECT_FALSE(second.isRunning());
  EXPECT_FALSE(second.boundPort());
  second.stop();  // nothing to stop

  APIConfiguration nowhere;
  nowhere.host = "no such host";
  APIServer third(data, nowhere);
  const auto unreadable = third.start();
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().reason, APIServerStartupError::BindFailureReason::other);
  EXPECT_FALSE(unreadable.error().isRetryable());

  APIConfiguration tooHigh;
  // Ports have 16 bits, and 70000 cut down to them would be 70000 - 65536 = 4464. The start must
  // fail instead of quietly listening on that other port.
  tooHigh.port = 70000;
  APIServer wrapped(data, tooHigh);
  const auto outside = wrapped.start();
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().reason, APIServerStartupError::BindFailureReason::other);

  APIConfiguration foreign;
  foreign.host = "192.0.2.1";  // an address this machine does not have
  // Port 0 lets the system choose, so the port cannot be the reason for the failure and only the
  // address remains.
  foreign.port = 0;
  APIServer fourth(data, foreign);
  const auto unavailable = fourth.start();
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().reason, APIServerStartupError::BindFailureReason::addressUnavailable);

  // The first server still serves.
  EXPECT_TRUE(requestOnce(port, "GET", "/api/v1/ping"));
}

TEST_F(APIServerTest, StopClosesEveryConnectionAndFreesThePort) {
  startServer();
  // Three kinds of connection are open when the server stops: one that never sent a request, an
  // event stream and a WebSocket. Each has to be ended by the server.
  LoopbackHTTPClient idle(port);
  ASSERT_TRUE(idle.connected());
  LoopbackHTTPClient stream(port);
  ASSERT_TRUE(stream.send("GET", "/api/v1/transcript/stream"));
  ASSERT_TRUE(stream.readUntil("\r\n\r\n"));
  LoopbackWebSocketClient socket;
  ASSERT_TRUE(socket.connect(port, "/api/v1/ws"));
  // Reading the first message makes sure the WebSocket is fully set up before the stop.
  ASSERT_TRUE(socket.readJSON());

  server->stop();
  EXPECT_FALSE(server->isRunning());
  EXPECT_FALSE(server->boundPort());
  EXPECT_TRUE(idle.closedByServer());
  EXPECT_TRUE(stream.closedByServer());
  // The heartbeat's last ping may still arrive; then the connection ends.
  bool ended = false;
  // A read that yields nothing marks the end. The loop stops at the first such read and gives up
  // after three, so a connection that stayed alive fails the test instead of hanging it.
  for (int i = 0; i < 3 && !ended; ++i) ended = !socket.readText();
  EXPECT_TRUE(ended);
  // Stopping a server that is already stopped must be harmless.
  server->stop();

  APIConfiguration again;
  again.port = port;
  APIServer next(data, again);
  // Binding the same port while the stopped server object still exists shows that stop released
  // the listener, without waiting for the destructor.
  EXPECT_TRUE(next.start());
}

TEST_F(APIServerTest, EventStreamsGetTranscriptEventsByChannel) {
  startServer();
  LoopbackHTTPClient all(port);
  LoopbackHTTPClient onlyA(port);
  ASSERT_TRUE(all.send("GET", "/api/v1/transcript/stream"));
  ASSERT_TRUE(onlyA.send("GET", "/api/v1/transcript/stream?channelId=A"));
  const auto head = all.readUntil("\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_NE(head->find("HTTP/1.1 200 OK\r\n"), std::string::npos) << *head;
  EXPECT_NE(head->find("Content-Type: text/event-stream\r\n"), std::string::npos);
  // A stream has no known end, so announcing a length would make clients stop reading early.
  EXPECT_EQ(head->find("Content-Length"), std::string::npos);
  ASSERT_TRUE(onlyA.readUntil("\r\n\r\n"));
  // Having the response head does not yet prove that a stream is registered, and an event
  // published before that would be missed.
  ASSERT_TRUE(waitForConnections(server->sseManager(), 2));

  auto& sse = server->sseManager();
  // The flag chooses the event name: true gives transcript.added and false gives
  // transcript.updated, as the expected texts below show.
  server->publishTranscriptEntry(FakeDataSource::entry("E2", "B"), true);
  server->publishTranscriptEntry(FakeDataSource::entry("E1", "A"), false);
  server->publishTranscriptCleared(std::string("B"));
  server->publishTranscriptCleared(std::nullopt);

  const std::string entryA = R"({"id":"E1","channelId":"A","text":"go forward","isFinal":true})";
  const std::string entryB = R"({"id":"E2","channelId":"B","text":"go forward","isFinal":true})";
  EXPECT_EQ(all.readUntil("\n\n"), "event: transcript.added\ndata: " + entryB + "\n\n");
  EXPECT_EQ(all.readUntil("\n\n"), "event: transcript.updated\ndata: " + entryA + "\n\n");
  EXPECT_EQ(all.readUntil("\n\n"), "event: transcript.cleared\ndata: {\"channelId\":\"B\"}\n\n");
  EXPECT_EQ(all.readUntil("\n\n"), "event: transcript.cleared\ndata: {}\n\n");
  // The first event on this stream is already the one for E1, so B's entry was filtered out. The
  // next is the clear without a channel, so B's clear was skipped too, while a clear for all
  // channels passes the filter.
  EXPECT_EQ(onlyA.readUntil("\n\n"), "event: transcript.updated\ndata: " + entryA + "\n\n");
  EXPECT_EQ(onlyA.readUntil("\n\n"), "event: transcript.cleared\ndata: {}\n\n");

  // A request sent on a streaming connection is never answered: the next thing on it is an event.
  ASSERT_TRUE(onlyA.send("GET", "/api/v1/ping"));
  // Closing one stream leaves the others.
  auto third = std::make_unique<LoopbackHTTPClient>(port);
  ASSERT_TRUE(third->send("GET", "/api/v1/transcript/stream"));
  ASSERT_TRUE(third->readUntil("\r\n\r\n"));
  ASSERT_TRUE(waitForConnections(sse, 3));
  // Destroying the client closes its socket. The wait after it lets the server notice, so that the
  // broadcast below goes to the two remaining streams.
  third.reset();
  ASSERT_TRUE(waitForConnections(sse, 2));
  sse.broadcastTranscriptCleared(std::string("A"));
  EXPECT_EQ(onlyA.readUntil("\n\n"), "event: transcript.cleared\ndata: {\"channelId\":\"A\"}\n\n");
  EXPECT_EQ(all.readUntil("\n\n"), "event: transcript.cleared\ndata: {\"channelId\":\"A\"}\n\n");
  // The three are the stream requests. The ping sent on a streaming connection is neither answered
  // nor reported.
  EXPECT_EQ(reported().size(), 3u);
}

TEST_F(APIServerTest, AnswersMethodsItDoesNotKnowWith405) {
  startServer();
  // These are valid method tokens that the server does not serve, so the message can be read to
  // its end and the connection stays usable, unlike after a malformed request.
  for (const std::string request : {"BREW /api/v1/ping HTTP/1.1\r\nHost: localhost\r\n\r\n",
                                    "FOO /api/v1/webhooks/a HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n",
                                    "PURGE /api/v1/status HTTP/1.1\r\nHost: localhost\r\n\r\n"}) {
    LoopbackHTTPClient client(port);
    ASSERT_TRUE(client.write(request));
    const auto response = client.readResponse();
    ASSERT_TRUE(response) << request;
    EXPECT_EQ(response->result_int(), 405) << request;
    EXPECT_EQ(serverBodyOf(*response)["error"]["code"], "METHOD_NOT_ALLOWED") << request;
    // The connection goes on serving known methods.
    ASSERT_TRUE(client.send("GET", "/api/v1/ping"));
    const auto next = client.readResponse();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->result_int(), 200);
  }
  EXPECT_TRUE(data->webhooks().empty());
  // Three refusals and three pings. A 405 is reported like any other answered request, whereas the
  // parser's own refusals are not.
  ASSERT_TRUE(waitForReports(6));
  const auto all = reported();
  EXPECT_NE(std::find(all.begin(), all.end(), Reported("BREW", "/api/v1/ping", 405)), all.end());
  // Not a method token at all: still a malformed request.
  LoopbackHTTPClient bad(port);
  // A parenthesis is not allowed in an HTTP method token, so this fails in parsing and gets 400
  // instead of 405.
  ASSERT_TRUE(bad.write("GE(T /api/v1/ping HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  const auto refused = bad.readResponse();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result_int(), 400);
}

TEST_F(APIServerTest, RefusesConnectionsOverTheCapWithAClearAnswerAndServesAgainWhenOneCloses) {
  APIConfiguration configuration;
  configuration.maxConnections = 8;
  // The idle clients below are held, however long a busy machine takes.
  configuration.requestHeaderTimeout = std::chrono::minutes(5);
  startServer(configuration);
  EXPECT_EQ(server->connectionCap(), 8u);
  // By default the cap stays well under what the process may open.
  {
    APIServer defaults(data, APIConfiguration{.port = 0});
    ASSERT_TRUE(defaults.start());
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_LE(defaults.connectionCap(), 512u);
    // Half of the soft limit on open files at most, which leaves descriptors for the rest of the
    // process. With a limit of 256 the cap may be no more than 128.
    EXPECT_LE(defaults.connectionCap(), limit.rlim_cur / 2);
  }

  std::vector<std::unique_ptr<LoopbackHTTPClient>> idle;
  for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<LoopbackHTTPClient>(port));
  // All eight must be counted before the ninth connects; otherwise the ninth could take a place
  // and one of these would be refused.
  ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 8; }));

  LoopbackHTTPClient over(port);
  // This client sends nothing: the refusal comes in answer to the connection itself.
  const auto refusal = over.readResponse();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->result_int(), 503);
  EXPECT_EQ(serverBodyOf(*refusal)["error"]["code"], "SERVICE_UNAVAILABLE");
  EXPECT_NE(serverBodyOf(*refusal)["error"]["message"].get<std::string>().find("Too many connections"), std::string::npos);
  EXPECT_TRUE(over.closedByServer());
  // The refused connection has not used up a place.
  EXPECT_EQ(server->connectionCount(), 8u);

  // The connections it holds still work, and a freed place is taken again.
  ASSERT_TRUE(idle.front()->send("GET", "/api/v1/ping"));
  const auto served = idle.front()->readResponse();
  ASSERT_TRUE(served);
  EXPECT_EQ(served->result_int(), 200);
  // Destroying the last client closes its connection. The server must have seen that before the
  // next request, or it would be refused too.
  idle.pop_back();
  ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 7; }));
  const auto again = requestOnce(port, "GET", "/api/v1/ping");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->result_int(), 200);
}

// One client (loopback like any other) cannot take every place: past its own bound it is
// refused, while a client from another address is still served.
TEST_F(APIServerTest, OneAddressHoldsAtMostItsBoundAndOtherAddressesAreStillServed) {
  {
    APIServer defaults(std::make_shared<FakeDataSource>(), APIConfiguration{.port = 0});
    ASSERT_TRUE(defaults.start());
    // With the default settings, one address may hold at most a quarter of all places.
    EXPECT_LE(defaults.connectionBoundPerAddress() * 4, defaults.connectionCap());
  }
  APIConfiguration configuration;
  // Sixteen places overall are far more than this test opens, so the refusal below can only come
  // from the bound of 4 per address.
  configuration.maxConnections = 16;
  configuration.maxConnectionsPerAddress = 4;
  configuration.requestHeaderTimeout = std::chrono::minutes(5);
  startServer(configuration);
  EXPECT_EQ(server->connectionBoundPerAddress(), 4u);

  std::vector<std::unique_ptr<LoopbackHTTPClient>> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<LoopbackHTTPClient>(port));
  ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 4; }));

  LoopbackHTTPClient over(port);
  const auto refusal = over.readResponse();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->result_int(), 503);
  // The message names both the address and the bound, which sets it apart from the refusal given
  // when the whole server is full.
  EXPECT_NE(serverBodyOf(*refusal)["error"]["message"].get<std::string>().find(
                "Too many connections from 127.0.0.1: the local API serves at most 4 from one address"),
            std::string::npos)
      << refusal->body();
  EXPECT_TRUE(over.closedByServer());

  // Another client, and a second connection of it, are served while the first is at its bound.
  for (int i = 0; i < 2; ++i) {
    LoopbackHTTPClient other(port, "127.0.0.2");
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(other.send("GET", "/api/v1/ping"));
    const auto served = other.readResponse();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->result_int(), 200);
  }

  // A place freed is the first address's again.
  held.pop_back();
  ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 3; }));
  const auto again = requestOnce(port, "GET", "/api/v1/ping");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->result_int(), 200);
}

// Headers trickled a byte at a time do not keep a connection: their deadline runs from the
// accept. A request whose headers came in time may take longer for its body, and a kept-alive
// connection may wait longer for its next request.
TEST_F(APIServerTest, HeadersMustBeCompleteInTimeFromTheAcceptHoweverTheyTrickle) {
  APIConfiguration configuration;
  configuration.requestHeaderTimeout = std::chrono::milliseconds(300);
  auto clock = std::make_shared<test::ManualStrandClock>();
  APIServer::Options options;
  options.clock = clock;
  startServer(configuration, options);

  LoopbackHTTPClient trickling(port);
  // The accept arms the whole read's and the headers' deadlines, each from a reading of the clock.
  ASSERT_TRUE(waitUntil([&] { return clock->reads() >= 2; }));
  // The blank line that ends the headers is missing and is never sent, so the request stays
  // incomplete whatever follows.
  ASSERT_TRUE(trickling.write("GET /api/v1/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  // A byte every 20 ms would keep any deadline that each byte moved.
  for (int i = 0; i < 14; ++i) {
    ASSERT_TRUE(trickling.write("X"));
    clock->advance(std::chrono::milliseconds(20));
    ASSERT_EQ(server->connectionCount(), 1u) << "closed after " << (i + 1) * 20 << " ms";
  }
  // The loop has used 14 steps of 20 ms, 280 in all. With 19 more the clock stands at 299, still
  // inside the limit, and the last millisecond reaches 300.
  clock->advance(std::chrono::milliseconds(19));
  EXPECT_EQ(server->connectionCount(), 1u);
  clock->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(server->connectionCount(), 0u);
  EXPECT_TRUE(trickling.closedByServer());

  // Headers in time, the body later than the headers' deadline: answered. The interim answer
  // shows the headers were read.
  LoopbackHTTPClient slowBody(port);
  ASSERT_TRUE(slowBody.write(
      "POST /api/v1/webhooks/late HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\nbo"));
  ASSERT_EQ(slowBody.readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  clock->advance(std::chrono::milliseconds(900));
  // The 900 ms are three times the headers' limit, yet the connection survives, because that
  // deadline no longer applies once the headers are complete.
  ASSERT_EQ(server->connectionCount(), 1u);
  // Completes the four announced bytes: "bo" came along with the headers.
  ASSERT_TRUE(slowBody.write("dy"));
  const auto bodyAnswer = slowBody.readResponse();
  ASSERT_TRUE(bodyAnswer);
  EXPECT_EQ(bodyAnswer->result_int(), 200);

  // The next request on the same connection, after a pause longer than the headers' deadline.
  clock->advance(std::chrono::milliseconds(900));
  ASSERT_EQ(server->connectionCount(), 1u);
  ASSERT_TRUE(slowBody.send("GET", "/api/v1/ping"));
  const auto next = slowBody.readResponse();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->result_int(), 200);
}

TEST_F(APIServerTest, RefusesDeeplyNestedBodiesBeforeParsingThem) {
  APIServer::Options options;
  options.resources = std::make_shared<const APIResources>();
  startServer({}, options);
  // Sixteen clients at once, each with 4 MiB of "[" (the body limit): every one is refused
  // with the place where the nesting went too deep.
  const std::string deep(4 * 1024 * 1024, '[');
  std::vector<std::future<std::optional<LoopbackResponse>>> answers;
  for (int i = 0; i < 16; ++i) {
    // The async policy gives each request a thread at once. With the default policy a call might
    // be put off until get, and the requests would then run one after another. The lambda borrows
    // the shared body by reference, which holds because these futures wait for their threads when
    // destroyed, before the body goes.
    answers.push_back(std::async(std::launch::async, [&] {
      return requestOnce(port, "POST", "/api/v1/groups", {{"Content-Type", "application/json"}}, deep);
    }));
  }
  for (auto& answer : answers) {
    const auto response = answer.get();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result_int(), 400);
    // Sixty-four open brackets are allowed, so the 65th is the one refused, and on a single line
    // it stands at column 65. Naming that place shows that reading stopped there instead of going
    // through all 4 MiB.
    EXPECT_EQ(serverBodyOf(*response)["error"]["message"],
              "Invalid JSON: the value is nested more than 64 levels deep (at line 1, column 65)");
  }
  // Nesting within the limit is read as usual (and then refused for what it holds).
  const std::string within = std::string(64, '[') + std::string(64, ']');
  // Exactly 64 levels, the deepest accepted nesting. The answer is still 400, so only the message
  // can show that depth was not the reason.
  const auto shallow = requestOnce(port, "POST", "/api/v1/groups", {}, within);
  ASSERT_TRUE(shallow);
  EXPECT_EQ(shallow->result_int(), 400);
  EXPECT_EQ(serverBodyOf(*shallow)["error"]["message"].get<std::string>().find("nested"), std::string::npos);
}

}  // namespace
}  // namespace quorvel
