/*
 * Switches the local API on, off and over through the controller, then checks the result from
 * outside, with HTTP and WebSocket requests to the port the server got, and from inside, through
 * the service, the activity log and the log lines. Settings take effect in queued updates, so a
 * test calls settle() after a change before it reads the port or the bridge. updatesDuring()
 * counts those updates, which tells a restart from a change that was ignored. Two tests drop the
 * fixture's controller and build another, to begin from stored settings.
 */
#include "BridgeFixture.h"

#include "Logging/Logging.h"

#include <QTcpServer>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>

namespace quorvel::test {
namespace {

class LocalApiServiceTest : public BridgeFixture {
 protected:
  // Port 0 lets the system choose a free port, so tests running side by side do not collide;
  // boundPort() tells which one it was. Waiting here keeps an update begun during set-up out of a
  // test's own count.
  void SetUp() override {
    BridgeFixture::SetUp();
    controller->setApiPort(0);
    ASSERT_TRUE(waitUntil([this] { return !api->isUpdating(); }));
  }

  void TearDown() override {
    // The logger is looked up by name and shared, so just the sink this test added is taken out
    // again; left in, it would go on collecting the lines of later tests.
    if (sink) {
      auto& sinks = Logging::logger("Data Controller")->sinks();
      sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    }
  }

  // Switches the API on (or applies a change) and waits until every queued update is done.
  void settle() { ASSERT_TRUE(waitUntil([this] { return !api->isUpdating(); })); }

  // 0 stands for no bound port, so a test can compare against it without unpacking the optional.
  std::uint16_t boundPort() const { return std::uint16_t(controller->apiBoundPort().value_or(0)); }

  // Keeps the last 64 messages; the 65th pushes out the first. The pattern leaves the message text
  // without time or level, and each line still ends with a line break, so tests look for a part of
  // a line instead of comparing it whole.
  void captureLog() {
    sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    sink->set_pattern("%v");
    Logging::logger("Data Controller")->sinks().push_back(sink);
  }

  std::vector<std::string> logLines() const { return sink ? sink->last_formatted() : std::vector<std::string>{}; }

  // Counts the updates that `change` sets off. The first settle() waits for those already under
  // way, 20 ms of event loop let one queued a little later begin, and the second settle() waits
  // for that one too. The handler writes to the local `count`, so it must be disconnected before
  // this returns.
  int updatesDuring(const std::function<void()>& change) {
    int count = 0;
    auto connection = QObject::connect(api, &LocalApiService::updateFinished, [&count] { ++count; });
    change();
    settle();
    spinEventLoop(std::chrono::milliseconds(20));
    settle();
    QObject::disconnect(connection);
    return count;
  }

  // Reads the next WebSocket message while the main loop keeps running.
  static std::optional<nlohmann::json> next(LoopbackWebSocketClient& client) {
    // The read blocks, so it gets a thread of its own while waitUntil() polls with a zero wait.
    // std::launch::async is needed: a deferred task would not be started by wait_for(), and the
    // poll would never see it ready.
    auto future = std::async(std::launch::async, [&client] { return client.readJSON(); });
    EXPECT_TRUE(waitUntil([&future] {
      return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }));
    return future.get();
  }

  // Null unless captureLog() was called; logLines() then gives no lines and TearDown() removes
  // nothing.
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
};

TEST_F(LocalApiServiceTest, EnablingStartsAServerThatAnswersAndLogsEveryRequest) {
  EXPECT_FALSE(api->isRunning());
  addChannel(QStringLiteral("A"));
  controller->setApiEnabled(true);
  settle();
  ASSERT_TRUE(api->isRunning());
  ASSERT_NE(boundPort(), 0);
  // The fixture keeps its servers on loopback; the application's own listen on every interface.
  EXPECT_EQ(api->server()->configuration().host, "127.0.0.1");
  EXPECT_EQ(LocalApiService::Options{}.host, "0.0.0.0");

  const auto response = request(boundPort(), "GET", "/api/v1/status");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->result_int(), 200);
  const auto body = nlohmann::json::parse(response->body());
  EXPECT_EQ(body["data"]["channelCount"], 1);
  EXPECT_EQ(body["data"]["apiPort"], boundPort());

  // Status is answered without the main thread, yet always shows the current values.
  addChannel(QStringLiteral("B"));
  // This is a copy, so the new name takes effect only when setConfiguration() hands it back.
  auto renamed = controller->configuration();
  renamed.setName(QStringLiteral("Evening"));
  controller->setConfiguration(renamed);
  const auto current = request(boundPort(), "GET", "/api/v1/status");
  ASSERT_TRUE(current);
  const auto now = nlohmann::json::parse(current->body())["data"];
  EXPECT_EQ(now["channelCount"], 2);
  EXPECT_EQ(now["activeConfigurationName"], "Evening");
  EXPECT_EQ(now["apiPort"], boundPort());

  const auto missing = request(boundPort(), "GET", "/api/v1/groups/nothing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->result_int(), 404);

  // An entry may be written after its response has arrived, hence the wait. The entries stand in
  // request order: 0 and 1 are the two status requests, 2 is the 404, which is logged as internal
  // where the 200 is logged as receive.
  ASSERT_TRUE(waitUntil([this] { return activityLog.entries().size() >= 3; }));
  const auto& entries = activityLog.entries();
  EXPECT_EQ(entries[0].summary, QStringLiteral("API GET /api/v1/status \u2192 200"));
  EXPECT_EQ(entries[0].direction, ActivityLogEntry::Direction::receive);
  EXPECT_EQ(entries[2].direction, ActivityLogEntry::Direction::internal);

  controller->setApiEnabled(false);
  settle();
  EXPECT_FALSE(api->isRunning());
  EXPECT_FALSE(controller->apiBoundPort());
}

TEST_F(LocalApiServiceTest, APortChangeRestartsTheServerWithANewBridge) {
  controller->setApiEnabled(true);
  settle();
  const auto firstPort = boundPort();
  const auto firstBridge = api->bridge();
  ASSERT_TRUE(firstBridge);

  // Same value: nothing happens.
  EXPECT_EQ(updatesDuring([this] { controller->setApiPort(0); }), 0);
  EXPECT_EQ(api->bridge(), firstBridge);

  // The stored setting is still 0, so the number already bound counts as a change: with 0 stored
  // and, say, 41234 bound, setting 41234 restarts once and ends on the same port. The different
  // bridge is what proves the restart.
  EXPECT_EQ(updatesDuring([&] { controller->setApiPort(firstPort); }), 1);
  ASSERT_TRUE(api->isRunning());
  EXPECT_EQ(boundPort(), firstPort);
  EXPECT_NE(api->bridge(), firstBridge);
  const auto response = request(boundPort(), "GET", "/api/v1/status");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->result_int(), 200);
  EXPECT_LT(nlohmann::json::parse(response->body())["data"]["uptime"].get<double>(), 20.0);
}

TEST_F(LocalApiServiceTest, AuthenticationOnMakesAndStoresAKeyThatTheServerThenRequires) {
  controller->setApiEnabled(true);
  settle();
  // Two updates here against one at the later switch, when a key exists: making and storing the
  // key accounts for the other.
  EXPECT_EQ(updatesDuring([this] { controller->setApiAuthEnabled(true); }), 2);
  ASSERT_EQ(savedKeys, std::vector<std::string>{"generated-test-key"});
  EXPECT_EQ(controller->apiKey(), std::optional<QString>(QStringLiteral("generated-test-key")));
  ASSERT_TRUE(api->isRunning());

  const auto refused = request(boundPort(), "GET", "/api/v1/status");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result_int(), 401);
  const auto accepted =
      request(boundPort(), "GET", "/api/v1/status", {{"Authorization", "Bearer generated-test-key"}});
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->result_int(), 200);

  // A key exists now: switching off and on again restarts once each and makes no new key.
  EXPECT_EQ(updatesDuring([this] { controller->setApiAuthEnabled(false); }), 1);
  EXPECT_EQ(updatesDuring([this] { controller->setApiAuthEnabled(true); }), 1);
  EXPECT_EQ(savedKeys.size(), 1u);
  // A new key while authentication is off leaves the server alone.
  controller->setApiAuthEnabled(false);
  // Lets the update from switching off finish first; otherwise updatesDuring() would count it as
  // caused by the new key.
  settle();
  EXPECT_EQ(updatesDuring([this] { controller->setApiKey(QStringLiteral("other")); }), 0);
}

TEST_F(LocalApiServiceTest, AKeyTheKeyringRefusesIsNotUsedAndNothingServesWithoutOne) {
  // The stored switch has to be in place before the next controller is made, since the case is
  // about what a start finds. sync() writes it out, so that another settings object can read it.
  controller.reset();
  {
    auto settings = harness.settings();
    settings->setValue(QStringLiteral("applicationAPIAuthEnabled"), true);
    settings->sync();
  }
  // Stands in for a keyring that turns the key down: saving reports failure.
  makeController([](LocalApiService::Options& options) {
    options.keys.save = [](const std::string&) { return false; };
  });
  EXPECT_EQ(controller->apiKey(), std::nullopt) << "a key lost at the next start is never handed out";
  // SetUp() chose port 0 on the earlier controller, so it is chosen again for this one.
  controller->setApiPort(0);
  controller->setApiEnabled(true);
  settle();
  EXPECT_FALSE(api->isRunning()) << "authentication is on: no server without a key";
  EXPECT_EQ(controller->apiBoundPort(), std::nullopt);
}

TEST_F(LocalApiServiceTest, AuthenticationStoredOnWithoutAKeyGetsOneBeforeAnyServerStarts) {
  controller.reset();
  {
    auto settings = harness.settings();
    settings->setValue(QStringLiteral("applicationAPIAuthEnabled"), true);
    settings->sync();
  }
  makeController();
  // The key is already saved before the API is switched on, so the first server to start has one
  // to ask for.
  ASSERT_EQ(savedKeys, std::vector<std::string>{"generated-test-key"});
  controller->setApiPort(0);
  controller->setApiEnabled(true);
  settle();
  ASSERT_TRUE(api->isRunning());
  const auto refused = request(boundPort(), "GET", "/api/v1/status");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result_int(), 401);
}

TEST_F(LocalApiServiceTest, ATakenPortIsTriedThreeTimesThenGivenUpWithTheLogLine) {
  // Holds a port on the same loopback address the fixture's server uses, so binding there must
  // fail.
  QTcpServer blocker;
  ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
  captureLog();
  controller->setApiPort(blocker.serverPort());
  settle();
  controller->setApiEnabled(true);
  settle();

  EXPECT_FALSE(api->isRunning());
  EXPECT_FALSE(controller->apiBoundPort());
  // The setting stays on although nothing is running: a failed start does not change what the user
  // chose.
  EXPECT_TRUE(controller->apiEnabled());
  const auto lines = logLines();
  auto count = [&](const std::string& part) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
  };
  // The first two failures each announce a retry. The third has no retry to announce, so it
  // appears as the final failure line instead of as attempt 3/3.
  EXPECT_EQ(count("Application API server bind failed (attempt 1/3), retrying"), 1);
  EXPECT_EQ(count("Application API server bind failed (attempt 2/3), retrying"), 1);
  EXPECT_EQ(count("attempt 3/3"), 0);
  EXPECT_EQ(count("Failed to start Application API server"), 1);

  // Once the port is free, the next update binds it.
  const auto port = blocker.serverPort();
  // The port was read before closing because serverPort() returns 0 once the server stops
  // listening.
  blocker.close();
  // Setting the same port again would be ignored as no change, so the setting goes to 0 first and
  // then back.
  controller->setApiPort(0);
  settle();
  controller->setApiPort(port);
  settle();
  EXPECT_TRUE(api->isRunning());
}

TEST_F(LocalApiServiceTest, ClientsHearOfEntriesSelectionConfigurationAndActivity) {
  const auto channel = addChannel(QStringLiteral("A"));
  controller->setApiEnabled(true);
  settle();
  LoopbackWebSocketClient client;
  ASSERT_TRUE(client.connect(boundPort(), "/api/v1/ws"));
  // The welcome comes before any reply. Each message has to be read in its turn, or the later
  // checks would look at the wrong one.
  ASSERT_EQ((*next(client))["type"], "welcome");
  for (const char* stream : {"transcript", "status"}) {
    ASSERT_TRUE(client.sendText(std::string(R"({"action":"subscribe","stream":")") + stream + "\"}"));
    ASSERT_EQ((*next(client))["type"], "subscribed");
  }

  auto& transcript = controller->transcript();
  // Both calls are made before anything is read. The second finishes the entry the first began, so
  // it must arrive as an update and not as another entry, and the first event must still say
  // "hel", the text at the time of that change.
  transcript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), QStringLiteral("hel"), true, channel.id,
                              TranscriptEntrySource::audio);
  transcript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), QStringLiteral("hello"), false, channel.id,
                              TranscriptEntrySource::audio);
  auto added = next(client);
  ASSERT_TRUE(added);
  EXPECT_EQ((*added)["event"], "transcript.added");
  EXPECT_EQ((*added)["data"]["text"], "hel");
  EXPECT_EQ((*added)["data"]["channelName"], "A");
  auto updated = next(client);
  ASSERT_TRUE(updated);
  EXPECT_EQ((*updated)["event"], "transcript.updated");
  EXPECT_EQ((*updated)["data"]["inProgress"], false);

  controller->setSelectedItemID(channel.id);
  auto selected = next(client);
  ASSERT_TRUE(selected);
  EXPECT_EQ((*selected)["event"], "status.channelSelected");
  EXPECT_EQ((*selected)["data"]["channel"]["isSelected"], true);

  auto renamed = controller->configuration();
  renamed.setName(QStringLiteral("Show B"));
  controller->setConfiguration(renamed);
  auto changed = next(client);
  ASSERT_TRUE(changed);
  EXPECT_EQ((*changed)["event"], "status.configurationChanged");
  EXPECT_EQ((*changed)["data"]["name"], "Show B");
  EXPECT_EQ((*changed)["data"]["channelCount"], 1);

  controller->clearAllTranscripts();
  auto cleared = next(client);
  ASSERT_TRUE(cleared);
  EXPECT_EQ((*cleared)["event"], "transcript.cleared");

  // Subscribed to last, so that activity entries cannot come in between the events checked above.
  ASSERT_TRUE(client.sendText(R"({"action":"subscribe","stream":"activity"})"));
  ASSERT_EQ((*next(client))["type"], "subscribed");
  activityLog.append(ActivityLogEntry::Category::automation, ActivityLogEntry::Direction::send, QStringLiteral("x"));
  auto activity = next(client);
  ASSERT_TRUE(activity);
  EXPECT_EQ((*activity)["event"], "activity.added");
  // Clients see names of their own for these values: automation is sent as "auto" and send as
  // "outbound".
  EXPECT_EQ((*activity)["data"]["category"], "auto");
  EXPECT_EQ((*activity)["data"]["direction"], "outbound");
}

TEST_F(LocalApiServiceTest, RestClientsChangeAndReadTheApplicationThroughTheBridge) {
  controller->setApiEnabled(true);
  settle();
  const auto created = request(boundPort(), "POST", "/api/v1/channels", {{"Content-Type", "application/json"}},
                               R"({"name":"Stage","color":"#FF8000"})");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->result_int(), 201) << created->body();
  const std::string id = nlohmann::json::parse(created->body())["data"]["id"];
  ASSERT_EQ(controller->configuration().channels().size(), 1);
  EXPECT_EQ(controller->configuration().channels().first().name(), QStringLiteral("Stage"));

  // The channel is addressed by name here, and "stage" finds "Stage", so case does not matter.
  const auto sent = request(boundPort(), "POST", "/api/v1/channels/stage/send",
                            {{"Content-Type", "application/json"}}, R"({"text":"standby"})");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->result_int(), 200) << sent->body();

  const auto listed = request(boundPort(), "GET", "/api/v1/transcript?limit=10");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->result_int(), 200) << listed->body();
  const auto page = nlohmann::json::parse(listed->body());
  ASSERT_EQ(page["data"].size(), 1u);
  EXPECT_EQ(page["data"][0]["text"], "standby");
  EXPECT_EQ(page["data"][0]["channelId"], id);
  EXPECT_EQ(page["data"][0]["source"], "typed");

  // A refused body changes nothing.
  const auto before = controller->configuration();
  // "yes" is a string where the field takes true or false. Comparing the whole configuration shows
  // that no part of the body was applied.
  const auto refused = request(boundPort(), "PUT", "/api/v1/channels/" + id, {{"Content-Type", "application/json"}},
                               R"({"typingEnabled":"yes"})");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result_int(), 400);
  EXPECT_EQ(controller->configuration(), before);
}

}  // namespace
}  // namespace quorvel::test
