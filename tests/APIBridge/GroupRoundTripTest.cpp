#include "BridgeFixture.h"

#include "Data/DocumentStore.h"
#include "DocumentSchema/MessageCodec.h"
#include "DocumentSchema/PlatformConversions.h"
#include "Model/ConfigurationConversion.h"

#include <nlohmann/json.hpp>

namespace quorvel::test {
namespace {

// A group whose stored or imported member list names a channel more than once reads with each
// member once, and what GET /groups/{id} gives is accepted back by PUT as read.
class GroupRoundTripTest : public BridgeFixture {
 protected:
  // Each case stores its own document before the controller starts.
  void SetUp() override {}

  struct Pattern {
    const char* name;
    // Indices into the channels A, B, C; 3 names no channel.
    std::vector<int> stored;
    // The member list a GET shows once the configuration is read.
    std::vector<int> read;
    // The member list once the group is written (a change drops members naming no channel).
    std::vector<int> written;
  };

  static std::vector<Pattern> patterns() {
    return {
        {"adjacent", {0, 0, 1}, {0, 1}, {0, 1}},
        {"far apart", {0, 1, 2, 0}, {0, 1, 2}, {0, 1, 2}},
        {"all the same", {1, 1, 1}, {1}, {1}},
        {"unknown id repeated", {0, 3, 1, 3}, {0, 3, 1}, {0, 1}},
        {"no repeats", {2, 0}, {2, 0}, {2, 0}},
    };
  }

  // Channels A, B, C, then the group, under fresh ids; the group's members as `members` says.
  QVConfiguration configurationMessage(const std::vector<int>& members) {
    ids = {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    QList<CommunicationItem> items;
    for (int i = 0; i < 3; ++i) {
      CommunicationChannel channel(ids[i]);
      channel.name = QString(QChar('A' + i));
      items.append(CommunicationItem(channel));
    }
    CommunicationGroup group(QUuid::createUuid());
    group.name = QStringLiteral("Stage");
    groupID = group.id;
    items.append(CommunicationItem(group));
    auto message = makeConfigurationMessage(SessionConfiguration(QUuid::createUuid(), QStringLiteral("Show"),
                                                                 items, {}, {}));
    auto* stored = message.mutable_channels(3)->mutable_group();
    for (int index : members) *stored->add_channels() = makeUUID(ids[index]);
    return message;
  }

  void storeDocument(const QVConfiguration& configuration) {
    QVDocument document;
    *document.add_saved_configurations() = configuration;
    *document.mutable_active_configuration() = configuration.id();
    ASSERT_TRUE(DocumentStore(harness.settings()).writeDocument([&] { return document; }));
  }

  std::uint16_t startWithApi() {
    makeController();
    controller->setApiPort(0);
    controller->setApiEnabled(true);
    EXPECT_TRUE(waitUntil([this] { return api->isRunning() && !api->isUpdating() && controller->apiBoundPort(); }));
    return std::uint16_t(controller->apiBoundPort().value_or(0));
  }

  void stop() {
    // The next start brings the server up once, when asked, as this one did.
    controller->setApiEnabled(false);
    controller->prepareForShutdown();
    controller.reset();
    api = nullptr;
  }

  nlohmann::json memberTexts(const std::vector<int>& indices) const {
    auto list = nlohmann::json::array();
    for (int index : indices) list.push_back(text(ids[index]));
    return list;
  }

  QList<QUuid> memberIDs(const std::vector<int>& indices) const {
    QList<QUuid> list;
    for (int index : indices) list.append(ids[index]);
    return list;
  }

  std::optional<nlohmann::json> getGroup(std::uint16_t port) {
    const auto read = request(port, "GET", "/api/v1/groups/" + text(groupID));
    if (!read || read->result_int() != 200) {
      ADD_FAILURE() << "GET answered " << (read ? read->result_int() : 0) << (read ? read->body() : "");
      return std::nullopt;
    }
    return nlohmann::json::parse(read->body())["data"];
  }

  // PUTs `body` as it is and expects 200 with the record as stored: `body` with the members
  // `stored`, and a note when that left some out.
  void putBack(std::uint16_t port, const nlohmann::json& body, const nlohmann::json& stored) {
    const auto written = request(port, "PUT", "/api/v1/groups/" + text(groupID),
                                 {{"Content-Type", "application/json"}}, body.dump());
    ASSERT_TRUE(written);
    ASSERT_EQ(written->result_int(), 200) << written->body();
    auto expected = body;
    expected["channelIds"] = stored;
    if (const auto leftOut = body["channelIds"].size() - stored.size(); leftOut == 1) {
      expected["note"] = "1 group member that names no channel of the configuration was left out.";
    } else if (leftOut > 1) {
      expected["note"] = std::to_string(leftOut) + " group members that name no channel of the configuration were left out.";
    }
    EXPECT_EQ(nlohmann::json::parse(written->body())["data"], expected);
  }

  const CommunicationGroup* storedGroup() const {
    for (const auto& item : controller->configuration().channels()) {
      if (item.id() == groupID) return item.group();
    }
    return nullptr;
  }

  QList<QUuid> ids;
  QUuid groupID;
};

TEST_F(GroupRoundTripTest, AStoredGroupReadsEachMemberOnceAndIsWrittenBackAsRead) {
  for (const auto& pattern : patterns()) {
    SCOPED_TRACE(pattern.name);
    const auto message = configurationMessage(pattern.stored);
    storeDocument(message);
    const auto storedBytes = harness.storedBytes();
    const auto port = startWithApi();
    ASSERT_NE(port, 0);

    const auto read = getGroup(port);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["channelIds"], memberTexts(pattern.read));
    // Reading alone stores nothing.
    EXPECT_FALSE(controller->hasUnsavedChanges());

    const auto loaded = controller->configuration();
    putBack(port, *read, memberTexts(pattern.written));
    const auto again = getGroup(port);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["channelIds"], memberTexts(pattern.written));
    ASSERT_NE(storedGroup(), nullptr);
    EXPECT_EQ(storedGroup()->channels, memberIDs(pattern.written));
    // Everything else is as it was read.
    auto expected = loaded;
    auto items = expected.channels();
    items[3].group()->channels = memberIDs(pattern.written);
    expected.setChannels(items);
    const auto now = controller->configuration();
    EXPECT_EQ(now, expected);

    stop();
    if (pattern.read == pattern.written) {
      // Nothing changed, so the stored document was not rewritten.
      EXPECT_EQ(harness.storedBytes(), storedBytes);
    } else {
      const auto document = DocumentStore(harness.settings()).load();
      ASSERT_EQ(document.saved_configurations_size(), 1);
      const auto& group = document.saved_configurations(0).channels(3).group();
      ASSERT_EQ(group.channels_size(), int(pattern.written.size()));
      EXPECT_EQ(sessionConfiguration(document.saved_configurations(0)), now);
    }
  }
}

TEST_F(GroupRoundTripTest, AnImportedGroupReadsEachMemberOnceAndIsWrittenBackAsRead) {
  storeDocument(configurationMessage({}));
  const auto port = startWithApi();
  ASSERT_NE(port, 0);
  for (const auto& pattern : patterns()) {
    SCOPED_TRACE(pattern.name);
    const auto message = configurationMessage(pattern.stored);
    const auto json = MessageCodec::encodeJson(message);
    ASSERT_TRUE(json);
    const nlohmann::json importBody = {{"data", QByteArray::fromStdString(*json).toBase64().toStdString()}};
    const auto imported = request(port, "POST", "/api/v1/configurations/import",
                                  {{"Content-Type", "application/json"}}, importBody.dump());
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->result_int(), 201) << imported->body();
    const std::string configurationID = nlohmann::json::parse(imported->body())["data"]["id"];
    const auto activated =
        request(port, "POST", "/api/v1/configurations/" + configurationID + "/activate", {}, {});
    ASSERT_TRUE(activated);
    ASSERT_EQ(activated->result_int(), 200) << activated->body();

    // An import is a change: members naming no channel are dropped there already.
    const auto read = getGroup(port);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["channelIds"], memberTexts(pattern.written));
    const auto before = controller->configuration();
    putBack(port, *read, (*read)["channelIds"]);
    EXPECT_EQ(controller->configuration(), before);
  }

  // A member list a client makes up with a repeat is refused, clearly and without a change.
  const auto before = controller->configuration();
  // The repeat spelled in lower case is the same channel.
  const nlohmann::json repeated = {{"channelIds", {text(ids[0]), ids[0].toString(QUuid::WithoutBraces).toLower().toStdString()}}};
  const auto refused = request(port, "PUT", "/api/v1/groups/" + text(groupID),
                               {{"Content-Type", "application/json"}}, repeated.dump());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result_int(), 400);
  EXPECT_NE(refused->body().find("'channelIds' must not contain duplicates"), std::string::npos) << refused->body();
  EXPECT_EQ(controller->configuration(), before);

  // What the imports stored reads back with each member once.
  stop();
  const auto document = DocumentStore(harness.settings()).load();
  ASSERT_EQ(document.saved_configurations_size(), int(patterns().size()) + 1);
  for (int i = 0; i < int(patterns().size()); ++i) {
    EXPECT_EQ(document.saved_configurations(i + 1).channels(3).group().channels_size(),
              int(patterns()[i].written.size()))
        << patterns()[i].name;
  }
}

}  // namespace
}  // namespace quorvel::test
