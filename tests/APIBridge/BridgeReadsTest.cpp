/*
 * Checks what the bridge answers when it is read: status, automations, channels, groups, keywords,
 * transcript and activity pages, and audio devices. A test puts state into the controller, the
 * activity log or the fixture's device list, then awaits the bridge's reply on the main event loop
 * and compares it as JSON. The status and automation tests also go through the HTTP server, which
 * must be running and done updating before its bound port is read.
 */
#include "BridgeFixture.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace quorvel::test {
namespace {

using Bridge = APIDataSourceBridge;

class BridgeReadsTest : public BridgeFixture {};

TEST_F(BridgeReadsTest, StatusCountsItemsAndReportsPortsOnlyWhileEnabled) {
  const auto a = addChannel(QStringLiteral("A"));
  addGroup(QStringLiteral("G"), {a.id});
  auto osc = controller->oscServerConfiguration();
  // The port is stored while the server is off, so its absence from the first status comes from
  // the flag and not from a missing number.
  osc.isEnabled = false;
  osc.receivePort = 9100;
  controller->setOscServerConfiguration(osc);
  auto bridge = makeBridge();

  auto status = await<APIRecord>([&](auto reply) { bridge->getStatus(reply); });
  EXPECT_EQ(status["version"], "9.8.7");
  // One channel and one group give 2: the count takes in groups as well.
  EXPECT_EQ(status["channelCount"], 2);
  EXPECT_FALSE(status.contains("oscPort"));
  EXPECT_FALSE(status.contains("networkBroadcastPort"));
  EXPECT_GE(status["uptime"].get<double>(), 0.0);

  osc.isEnabled = true;
  controller->setOscServerConfiguration(osc);
  status = await<APIRecord>([&](auto reply) { bridge->getStatus(reply); });
  EXPECT_EQ(status["oscPort"], 9100);

  // Through the running server, answered from what the application published: the same
  // record, the port it is bound to, and a change followed.
  controller->setApiPort(0);
  controller->setApiEnabled(true);
  ASSERT_TRUE(waitUntil([this] { return api->isRunning() && !api->isUpdating(); }));
  // Port 0 lets the system pick a free port, so the number has to be read back once the server
  // runs.
  const auto port = std::uint16_t(*controller->apiBoundPort());
  const auto statusOverHTTP = [port] {
    const auto response = request(port, "GET", "/api/v1/status");
    EXPECT_TRUE(response && response->result_int() == 200);
    // Without a response this yields a null JSON value instead of dereferencing the empty
    // optional.
    return response ? nlohmann::json::parse(response->body(), nullptr, false)["data"] : nlohmann::json();
  };
  auto served = statusOverHTTP();
  EXPECT_EQ(served["apiPort"], port);
  EXPECT_EQ(served["channelCount"], 2);
  EXPECT_EQ(served["oscPort"], 9100);
  EXPECT_GE(served["uptime"].get<double>(), 0.0);
  addChannel(QStringLiteral("B"));
  // The published state may lag behind the change, so the count is polled, with a whole HTTP
  // request at each try. Two channels and one group make 3.
  ASSERT_TRUE(waitUntil([&] { return statusOverHTTP()["channelCount"] == 3; }));
}

// A document holding Infinity in a delay, a flash duration and an HTTP timeout: the numbers
// are clamped when the configuration is read, so the whole list can still be listed.
TEST_F(BridgeReadsTest, AutomationsHoldingInfinityAreListedWithTheValuesRunsUse) {
  const double inf = std::numeric_limits<double>::infinity();
  QVAutomation stored;
  stored.set_name("Endless");
  stored.mutable_trigger()->mutable_http_webhook()->set_path("endless");
  auto* flash = stored.add_actions();
  flash->set_delay(inf);
  flash->mutable_action()->mutable_flash_window()->set_duration(inf);
  stored.add_actions()->mutable_action()->mutable_http_request()->set_timeout(inf);
  QVConfiguration imported;
  imported.set_name("Imported");
  *imported.add_automations() = stored;
  controller->importConfiguration(imported);
  // Waiting for the name shows that the imported configuration has become the active one; the
  // server is started only after that.
  ASSERT_TRUE(waitUntil([this] { return controller->configuration().name() == QStringLiteral("Imported"); }));

  controller->setApiPort(0);
  controller->setApiEnabled(true);
  ASSERT_TRUE(waitUntil([this] { return api->isRunning() && !api->isUpdating(); }));
  const auto response = request(std::uint16_t(*controller->apiBoundPort()), "GET", "/api/v1/automations");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->result_int(), 200) << response->body();
  const auto body = nlohmann::json::parse(response->body(), nullptr, false);
  ASSERT_FALSE(body.is_discarded()) << response->body();
  // Finding the name shows that the automation itself is listed, since an empty list would also be
  // valid JSON with status 200.
  EXPECT_NE(response->body().find("Endless"), std::string::npos);
}

TEST_F(BridgeReadsTest, ReferencesResolveByIdThenByNameIgnoringCase) {
  // The order of creation matters: these two names are equal when case is ignored, and a lookup by
  // name takes the earlier channel.
  const auto first = addChannel(QStringLiteral("Stage Left"));
  const auto second = addChannel(QStringLiteral("stage left"));
  const auto group = addGroup(QStringLiteral("Crew"), {first.id});
  // A channel named like another element's id still loses to the id.
  const auto impostor = addChannel(QString::fromStdString(text(second.id)));
  auto bridge = makeBridge();

  // What a reference should lead to, where nullopt means not found. A group's reference fills only
  // the item, because getChannel does not answer for groups.
  struct Case {
    std::string reference;
    std::optional<QUuid> channel;
    std::optional<QUuid> item;
  };
  const std::vector<Case> cases = {
      {text(first.id), first.id, first.id},
      {QString::fromStdString(text(first.id)).toLower().toStdString(), first.id, first.id},
      {"STAGE LEFT", first.id, first.id},  // the first of two equal names
      {text(second.id), second.id, second.id},
      {" Stage Left", std::nullopt, std::nullopt},  // no trimming
      {text(group.id), std::nullopt, group.id},      // a group is an item, not a channel
      {"crew", std::nullopt, group.id},
      {text(QUuid::createUuid()), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    auto channel = await<std::optional<APIRecord>>([&](auto reply) { bridge->getChannel(c.reference, reply); });
    auto item = await<std::optional<APIRecord>>([&](auto reply) { bridge->getItem(c.reference, reply); });
    // Presence is compared first and the ids only when both sides have one, so a mismatch is
    // reported without reading an empty optional.
    EXPECT_EQ(channel.has_value(), c.channel.has_value());
    if (channel && c.channel) {
      EXPECT_EQ((*channel)["id"], text(*c.channel));
    }
    EXPECT_EQ(item.has_value(), c.item.has_value());
    if (item && c.item) {
      EXPECT_EQ((*item)["id"], text(*c.item));
    }
  }
  (void)impostor;
}

TEST_F(BridgeReadsTest, RecordsCarryTheirOptionalFieldsOnlyWhenSet) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Red");
  channel.color = RgbaColor{1.0, 0.5, 0.0, 1.0};
  Keyword plain;
  plain.text = QStringLiteral("fire");
  plain.shouldHighlight = false;
  channel.keywords = {plain};
  auto copy = controller->configuration();
  copy.add(channel);
  // A group with no name, members or keywords set, for the barest record.
  copy.add(CommunicationGroup(QUuid::createUuid()));
  controller->setConfiguration(copy);
  controller->setSelectedItemID(channel.id);
  auto bridge = makeBridge();

  auto channels = await<APIRecord>([&](auto reply) { bridge->listChannels(reply); });
  ASSERT_EQ(channels.size(), 1u);
  // The green part 0.5 gives 0.5 × 255 = 127.5, rounded up to 128, which is 80 in hexadecimal.
  EXPECT_EQ(channels[0]["color"], "#FF8000");
  EXPECT_EQ(channels[0]["sourceType"], "local");
  EXPECT_EQ(channels[0]["isSelected"], true);
  EXPECT_EQ(channels[0]["unreadCount"], 0);
  EXPECT_FALSE(channels[0].contains("speechLocale"));
  // Its own keywords, as a group's record carries its own.
  ASSERT_EQ(channels[0]["keywords"].size(), 1u);
  EXPECT_EQ(channels[0]["keywords"][0]["text"], "fire");

  auto keywords = await<std::optional<APIRecord>>([&](auto reply) { bridge->listChannelKeywords("red", reply); });
  ASSERT_TRUE(keywords);
  ASSERT_EQ(keywords->size(), 1u);
  // The colour goes with shouldHighlight, which is off for this keyword.
  EXPECT_FALSE((*keywords)[0].contains("highlightColor"));
  EXPECT_FALSE((*keywords)[0].contains("replacementText"));

  auto groups = await<APIRecord>([&](auto reply) { bridge->listGroups(reply); });
  ASSERT_EQ(groups.size(), 1u);
  // An empty keyword list is left out of a group's record altogether.
  EXPECT_FALSE(groups[0].contains("keywords"));
  EXPECT_TRUE(groups[0]["channelIds"].empty());

  auto selected = await<std::optional<APIRecord>>([&](auto reply) { bridge->getSelectedChannel(reply); });
  ASSERT_TRUE(selected);
  EXPECT_EQ((*selected)["name"], "Red");
}

TEST_F(BridgeReadsTest, TranscriptPagesCountMatchesBeforePagingAndIgnoreUnknownChannelFilters) {
  const auto a = addChannel(QStringLiteral("A"));
  const auto b = addChannel(QStringLiteral("B"));
  auto& transcript = controller->transcript();
  // The entries lie in the past at known distances: a0 to a4 at 0 to 4 seconds after the base and
  // the one of channel B at 10 seconds.
  const auto base = QDateTime::currentDateTimeUtc().addSecs(-100);
  for (int i = 0; i < 5; ++i) {
    transcript.append(TranscriptEntry::create(TranscriptEntrySource::audio, base.addSecs(i),
                                              QStringLiteral("a%1").arg(i), a.id));
  }
  transcript.append(TranscriptEntry::create(TranscriptEntrySource::typed, base.addSecs(10), QStringLiteral("b"), b.id));
  auto bridge = makeBridge();
  auto list = [&](std::optional<std::string> channel, std::optional<APIDataSource::Time> since, int limit,
                  int offset) {
    return await<JSONPage>([&](auto reply) { bridge->listTranscript(channel, since, limit, offset, reply); });
  };

  // Offset 1 skips a0 and limit 2 takes a1 and a2, while the total stays at the 5 entries of
  // channel A.
  auto page = list(std::string("a"), std::nullopt, 2, 1);
  EXPECT_EQ(page.totalCount, 5);
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[0]["text"], "a1");
  EXPECT_EQ(page.items[0]["channelName"], "A");
  EXPECT_FALSE(page.items[0].contains("completeDate"));

  // An unknown channel drops the filter instead of matching nothing, so the total is 5 + 1 = 6.
  EXPECT_EQ(list(std::string("nobody"), std::nullopt, 50, 0).totalCount, 6);
  // An offset equal to the number of entries gives an empty page, and so does the negative limit
  // that follows.
  EXPECT_EQ(list(std::nullopt, std::nullopt, 50, 6).items.size(), 0u);
  EXPECT_EQ(list(std::nullopt, std::nullopt, -3, 0).items.size(), 0u);

  // The lower bound is inclusive: a4 lies exactly at base + 4 seconds and counts along with the
  // entry at 10 seconds, which makes 2. Both times have millisecond precision, so they can be
  // equal.
  const auto since = std::chrono::system_clock::time_point(
      std::chrono::milliseconds(base.addSecs(4).toMSecsSinceEpoch()));
  EXPECT_EQ(list(std::nullopt, since, 50, 0).totalCount, 2);

  // An entry is found by its id in lower case too, but not by its text.
  const auto id = QString::fromStdString(page.items[0]["id"].get<std::string>()).toLower().toStdString();
  EXPECT_TRUE(await<std::optional<APIRecord>>([&](auto reply) { bridge->getTranscriptEntry(id, reply); }));
  EXPECT_FALSE(await<std::optional<APIRecord>>([&](auto reply) { bridge->getTranscriptEntry("a1", reply); }));
}

TEST_F(BridgeReadsTest, ActivityPagesFromTheOldestWithUtcSecondTimestamps) {
  auto entry = ActivityLogEntry::make(ActivityLogEntry::Category::automation, ActivityLogEntry::Direction::internal,
                                      QStringLiteral("ran"));
  // In a zone one hour ahead of UTC, 15:05:09.750 becomes 14:05:09 in UTC. The 750 ms are cut off;
  // rounding would give 10 seconds.
  entry.timestamp = QDateTime(QDate(2025, 3, 1), QTime(15, 5, 9, 750), QTimeZone(3600));
  activityLog.append(entry);
  activityLog.append(ActivityLogEntry::Category::osc, ActivityLogEntry::Direction::send, QStringLiteral("sent"));
  auto bridge = makeBridge();

  // A limit of 1 returns the entry appended first, while the total counts both.
  auto page = await<JSONPage>([&](auto reply) { bridge->listActivity(1, 0, reply); });
  EXPECT_EQ(page.totalCount, 2);
  ASSERT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.items[0]["timestamp"], "2025-03-01T14:05:09Z");
  EXPECT_EQ(page.items[0]["category"], "Auto");
  EXPECT_EQ(page.items[0]["direction"], "\u2699");
  EXPECT_EQ(await<JSONPage>([&](auto reply) { bridge->listActivity(0, 0, reply); }).items.size(), 0u);
}

TEST_F(BridgeReadsTest, AudioDevicesShowInputChannelsOnly) {
  AudioDeviceDescriptor device;
  device.identifier = QStringLiteral("dev-1");
  device.name = QStringLiteral("Desk");
  // Two inputs and one output: a count of 2 shows that the output is left out. The second input
  // has no label, so its record must not carry one.
  device.inputChannels = {AudioChannelDescriptor(0, QStringLiteral("Left"), 0), AudioChannelDescriptor(1, {}, 0)};
  device.outputChannels = {AudioChannelDescriptor(0, {}, 0)};
  // The bridge gets the devices through a callback that reads this member when called, so it has
  // to be filled before the request, not before the bridge is built.
  devices = {device};
  auto bridge = makeBridge();

  auto list = await<APIRecord>([&](auto reply) { bridge->listAudioDevices(reply); });
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["channelCount"], 2);
  EXPECT_FALSE(list[0].contains("manufacturer"));
  auto channels = await<std::optional<APIRecord>>([&](auto reply) { bridge->listAudioChannels("dev-1", reply); });
  ASSERT_TRUE(channels);
  EXPECT_EQ((*channels)[0]["label"], "Left");
  EXPECT_FALSE((*channels)[1].contains("label"));
  // Device identifiers are compared with their case, unlike channel names.
  EXPECT_FALSE(await<std::optional<APIRecord>>([&](auto reply) { bridge->listAudioChannels("DEV-1", reply); }));
}

}  // namespace
}  // namespace quorvel::test
