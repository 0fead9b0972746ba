/*
 * Exercises the bridge's write operations and checks both the answer and the state left behind.
 * Some tests call the bridge directly and await the reply on the event loop; others start the HTTP
 * server to see status codes and what the route refuses before the bridge is reached. Effects that
 * leave the controller, such as OSC, MIDI, webhooks and window actions, are observed through the
 * fixture's recorded runs or signal spies. Where a write must be refused, tests compare the state
 * with a snapshot taken before it.
 */
#include "BridgeFixture.h"

#include "APIBridge/AutomationAPIConversion.h"
#include "Automation/AutomationConversion.h"
#include "Automation/AutomationNotifications.h"
#include "Model/ConfigurationLimits.h"

#include <QProcess>
#include <QSignalSpy>

namespace quorvel::test {
namespace {

// Gives each test one bridge on the fixture's controller and two short forms for waiting: record()
// for operations that answer with a record and done() for those that only succeed or fail.
class BridgeWritesTest : public BridgeFixture {
 protected:
  void SetUp() override {
    // The base creates the controller that makeBridge() dereferences, so it has to run first.
    BridgeFixture::SetUp();
    bridge = makeBridge();
  }

  // Awaits a reply whose value becomes JSON through the fixture's asJSON; a refusal comes back as
  // the error it was.
  template <typename Op>
  APIResult<APIRecord> record(Op op) {
    return await<APIResult<APIRecord>>(op);
  }
  // The parameter type turns await's generic callback into an APIDataSource::Done, which the
  // caller's lambda passes on to the bridge.
  APIResult<void> done(const std::function<void(APIDataSource::Done)>& op) { return await<APIResult<void>>(op); }

  static APIError notFound() { return APIError::notFound("Not found"); }
  // A body as the route decodes it.
  template <typename T>
  static T as(const APIRecord& body) {
    // Dumping and parsing turns the APIRecord into a plain nlohmann::json, whose get() then runs
    // the typed decode.
    return nlohmann::json::parse(body.dump()).get<T>();
  }

  // As a member of the derived class it is released before the fixture's controller, on which it
  // was built.
  std::shared_ptr<APIDataSourceBridge> bridge;
};

TEST_F(BridgeWritesTest, CreatedChannelHasTheDefaults) {
  // The bridge cannot read the four-digit colour and makes the channel without one. Over HTTP the
  // same body is refused by the route, as a later test checks.
  const auto made =
      record([&](auto r) { bridge->createChannel(as<APICreateChannel>({{"name", "Desk"}, {"color", "#1234"}}), r); });
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)["isSelected"], false);
  EXPECT_FALSE(made->contains("color"));
  // A new channel is appended, so it is the last item.
  const auto stored = controller->configuration().channels().last();
  ASSERT_TRUE(stored.channel());
  EXPECT_EQ(stored.channel()->image, ImageRepresentable::system(QStringLiteral("person")));
  EXPECT_FALSE(stored.channel()->typingEnabled);
  // std::get throws unless the source is a local one, so this checks the default kind of source as
  // well as that no device is chosen.
  EXPECT_FALSE(std::get<LocalAudioSource>(stored.channel()->source).device);
}

TEST_F(BridgeWritesTest, ChannelUpdatesApplyOnlyGivenFieldsAndRefuseGroups) {
  const auto a = addChannel(QStringLiteral("Alpha"));
  const auto g = addGroup(QStringLiteral("G"));
  // The channel is found by name whatever the case, and the colour is answered in upper case
  // although it was given in mixed case. The name is not in the body and must stay.
  auto updated = record([&](auto r) { bridge->updateChannel("ALPHA", as<APIUpdateChannel>({{"color", "#12ab9F"}, {"typingEnabled", true}}), r); });
  ASSERT_TRUE(updated);
  EXPECT_EQ((*updated)["color"], "#12AB9F");
  EXPECT_EQ((*updated)["name"], "Alpha");
  EXPECT_TRUE(controller->configuration().channel(a.id)->typingEnabled);

  // A colour that is given but cannot be read clears the one stored before, whereas a colour left
  // out of the body is kept.
  updated = record([&](auto r) { bridge->updateChannel(text(a.id), as<APIUpdateChannel>({{"color", "red"}}), r); });
  ASSERT_TRUE(updated);
  EXPECT_FALSE(updated->contains("color"));
  // The id names an existing item, but a group is no channel, so the answer is the same as for an
  // unknown id.
  EXPECT_EQ(record([&](auto r) { bridge->updateChannel(text(g.id), as<APIUpdateChannel>({{"name", "x"}}), r); }).error(), notFound());
}

TEST_F(BridgeWritesTest, GroupMembersAreParsedKeptInOrderAndPrunedOnlyInTheStoredGroup) {
  const auto a = addChannel(QStringLiteral("A"));
  const auto other = addGroup(QStringLiteral("Other"));
  // Of the four members, "nope" is no UUID and the other group is no channel; these are the two
  // the note counts. The channel given twice is kept once, and its repeat is not counted.
  const auto made = record([&](auto r) {
    bridge->createGroup(
        as<APICreateGroup>({{"name", "G"}, {"channelIds", {"nope", text(a.id), text(other.id), text(a.id)}}}), r);
  });
  ASSERT_TRUE(made);
  // The answer is the group as stored, and says what was left out.
  EXPECT_EQ((*made)["channelIds"], (APIRecord{text(a.id)}));
  EXPECT_EQ((*made)["note"], "2 group members that name no channel of the configuration were left out.");
  const auto* stored = controller->configuration().channels().last().group();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->channels, (QList<QUuid>{a.id}));

  // Deleting the channel also takes its id out of the stored group, which would otherwise list a
  // member that no longer exists.
  ASSERT_TRUE(done([&](auto r) { bridge->deleteChannel("a", r); }));
  EXPECT_TRUE(controller->configuration().channels().last().group()->channels.isEmpty());
  // A channel's id does not name a group, even apart from the channel being gone by now.
  EXPECT_EQ(done([&](auto r) { bridge->deleteGroup(text(a.id), r); }).error(), notFound());
}

// Holds each answer {"method", "path" as described, "status", "body"} to the API description with
// the OpenAPI 3 validator the contract test uses; what does not hold, in words.
std::string undescribed(const nlohmann::json& answers) {
  QProcess check;
  // With both outputs merged, whatever the script prints as an error is part of the text returned
  // on failure.
  check.setProcessChannelMode(QProcess::MergedChannels);
  check.start(QStringLiteral("perl"), {QStringLiteral(QUORVEL_SOURCE_DIR "/tests/APIBridge/DescribedAnswers.pl"),
                                       QStringLiteral(QUORVEL_SOURCE_DIR "/src/ApplicationAPI/openapi.yaml")});
  if (!check.waitForStarted(60'000)) return "perl did not start";
  check.write(QByteArray::fromStdString(answers.dump()));
  // Closing the channel gives the script its end of input; a script that reads until then would
  // otherwise wait until the time limit below.
  check.closeWriteChannel();
  if (!check.waitForFinished(120'000)) return "the check did not finish";
  const std::string output = check.readAll().toStdString();
  // An empty string means that everything held, so a failing script that printed nothing still has
  // to return a word.
  if (check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0) return output.empty() ? "failed" : output;
  return {};
}

// A configuration holding as many items as it may refuses one more channel or group over HTTP
// with 409 in the error envelope, as described, and stores nothing; with one item fewer the same
// requests succeed.
TEST_F(BridgeWritesTest, AFullConfigurationRefusesNewChannelsAndGroupsOverHttp) {
  auto full = controller->configuration();
  QList<CommunicationItem> items;
  items.reserve(ConfigurationLimits::kMaximumItems);
  // One channel fewer than the limit, because the group appended after the loop is the last item:
  // channels and groups share one limit.
  for (qsizetype i = 0; i < ConfigurationLimits::kMaximumItems - 1; ++i) {
    CommunicationChannel channel(QUuid::createUuid());
    channel.name = QStringLiteral("C%1").arg(i);
    items.append(CommunicationItem(channel));
  }
  CommunicationGroup last(QUuid::createUuid());
  last.name = QStringLiteral("Last");
  items.append(CommunicationItem(last));
  full.setChannels(items);
  controller->setConfiguration(full);
  controller->setApiPort(0);
  controller->setApiEnabled(true);
  // The port is part of the condition because the optional is dereferenced right after.
  ASSERT_TRUE(waitUntil([this] { return api->isRunning() && !api->isUpdating() && controller->apiBoundPort(); }));
  const auto port = std::uint16_t(*controller->apiBoundPort());

  const auto before = controller->configuration();
  ASSERT_EQ(before.channels().size(), ConfigurationLimits::kMaximumItems);
  // The same two requests are sent first to the full configuration and then with one place free.
  // The group names a channel that exists, so its members give no other reason for a refusal.
  const struct {
    const char* path;
    nlohmann::json body;
  } cases[] = {
      {"/channels", {{"name", "One more"}}},
      {"/groups", {{"name", "One more"}, {"channelIds", {text(items.first().id())}}}},
  };
  // The text is made for the count the write would have reached, one above the limit, and the
  // answer has to carry it word for word.
  const std::string why = ConfigurationLimits::tooManyItemsText(ConfigurationLimits::kMaximumItems + 1).toStdString();
  auto answers = nlohmann::json::array();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto answer = request(port, "POST", std::string("/api/v1") + c.path,
                                {{"Content-Type", "application/json"}}, c.body.dump());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result_int(), 409) << answer->body();
    EXPECT_TRUE((*answer)["Content-Type"].starts_with("application/json")) << (*answer)["Content-Type"];
    const auto body = nlohmann::json::parse(answer->body(), nullptr, false);
    // Comparing the whole error object also catches fields beyond the code and the message.
    EXPECT_EQ(body["error"], (nlohmann::json{{"code", "CONFLICT"}, {"message", why}})) << answer->body();
    answers.push_back({{"method", "post"}, {"path", c.path}, {"status", answer->result_int()}, {"body", answer->body()}});
    EXPECT_EQ(controller->configuration(), before);
  }
  // The answers are collected first and checked together, so the script starts once for both.
  EXPECT_EQ(undescribed(answers), "");

  // One item fewer leaves room for exactly one more of either.
  ASSERT_TRUE(done([&](auto r) { bridge->deleteGroup(text(last.id), r); }));
  // Each round must leave one place free again, otherwise the second request would meet a full
  // configuration. So the item just created is deleted before the next round.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto answer = request(port, "POST", std::string("/api/v1") + c.path,
                                {{"Content-Type", "application/json"}}, c.body.dump());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result_int(), 201) << answer->body();
    EXPECT_EQ(controller->configuration().channels().size(), ConfigurationLimits::kMaximumItems);
    const auto added = controller->configuration().channels().last();
    ASSERT_TRUE(done([&](auto r) {
      // The item's kind picks the call, since deleteChannel and deleteGroup each work on their own
      // kind of item.
      added.channel() ? bridge->deleteChannel(text(added.id()), r) : bridge->deleteGroup(text(added.id()), r);
    }));
  }
}

// A body the route refuses is refused over HTTP with 400, as described, whatever the bridge
// would have made of it (it used to drop a bad colour, member, argument or port on its own),
// and changes nothing: the route's decode is the one that decides.
TEST_F(BridgeWritesTest, FieldsTheRouteRefusesAreRefusedOverHttpAndChangeNothing) {
  const auto a = addChannel(QStringLiteral("A"));
  // With this destination stored, the PUT to /osc/destinations/desk finds its target and can fail
  // only for its port.
  OSCDestination desk;
  desk.name = QStringLiteral("Desk");
  desk.port = 53000;
  controller->setOscDestinations({desk});
  controller->setApiPort(0);
  controller->setApiEnabled(true);
  ASSERT_TRUE(waitUntil([this] { return api->isRunning() && !api->isUpdating() && controller->apiBoundPort(); }));
  const auto port = std::uint16_t(*controller->apiBoundPort());

  // A valid trigger shared by two automation bodies below, which leaves the action as the part to
  // refuse.
  const std::string webhook = R"("trigger":{"type":"httpWebhook","path":"go"})";
  // The bodies cover wrong types, missing fields and values out of range. Of the ports, 70000 is
  // above 65535, the largest there is, while 0 and -1 are too small for a destination. A repeated
  // group member is refused here, although the bridge called directly merely drops the repeat.
  const struct {
    const char* method;
    std::string path;
    std::string body;
  } cases[] = {
      {"POST", "/channels", R"({"name":5})"},
      {"POST", "/channels", R"({"name":"x","typingEnabled":"yes"})"},
      {"POST", "/channels", "[]"},
      {"POST", "/channels", R"({"color":"#FFFFFF"})"},
      {"POST", "/channels", R"({"name":"x","color":"#1234"})"},
      {"PUT", "/channels/" + text(a.id), R"({"color":"red"})"},
      {"PUT", "/channels/" + text(a.id), R"({"speechLocale":""})"},
      {"POST", "/keywords", R"({"text":"c","highlightColor":"#f80"})"},
      {"POST", "/channels/" + text(a.id) + "/keywords", R"({"text":"c","highlightColor":"red"})"},
      {"POST", "/groups", R"({"name":"G","channelIds":["nope"]})"},
      {"POST", "/groups", R"({"name":"G","channelIds":[")" + text(a.id) + R"(",")" + text(a.id) + R"("]})"},
      {"PUT", "/osc/server", R"({"receivePort":70000})"},
      {"POST", "/osc/destinations", R"({"name":"D","host":"h","port":0})"},
      {"PUT", "/osc/destinations/desk", R"({"port":-1})"},
      {"POST", "/osc/send", R"({"addressPattern":"/x","arguments":[{"type":"int"}]})"},
      {"POST", "/midi/send", R"({"type":"noteOn","channel":16})"},
      {"POST", "/automations",
       R"({"name":"x","trigger":{"type":"message","channelId":"a"},"actions":[]})"},
      {"POST", "/automations", R"({"name":"x",)" + webhook + R"(,"actions":[{"type":"clearTranscript","target":"everyone"}]})"},
      {"POST", "/automations", R"({"name":"x",)" + webhook + R"(,"actions":[{"type":"flashWindow","duration":-1}]})"},
  };
  // Three snapshots, because the requests aim at different stores: the configuration, the OSC
  // server and the OSC destinations.
  const auto configuration = controller->configuration();
  const auto oscServer = controller->oscServerConfiguration();
  const auto destinations = controller->oscDestinations();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
    const auto answer =
        request(port, c.method, "/api/v1" + c.path, {{"Content-Type", "application/json"}}, c.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result_int(), 400) << answer->body();
    const auto body = nlohmann::json::parse(answer->body(), nullptr, false);
    EXPECT_EQ(body["error"]["code"], "BAD_REQUEST") << answer->body();
    EXPECT_EQ(controller->configuration(), configuration);
    EXPECT_EQ(controller->oscServerConfiguration(), oscServer);
    EXPECT_EQ(controller->oscDestinations(), destinations);
    // The refused OSC and MIDI sends must not have reached the services either.
    EXPECT_TRUE(runs->osc.empty());
    EXPECT_TRUE(runs->midi.empty());
  }
}

// Deleting a subscribed network group takes the channels it manages along, so none is left
// behind that could not be removed; an ordinary group goes alone.
TEST_F(BridgeWritesTest, DeletingANetworkGroupRemovesItsManagedMembers) {
  const auto local = addChannel(QStringLiteral("Local"));
  CommunicationChannel member(QUuid::createUuid());
  member.name = QStringLiteral("Member");
  // The group id on the member's network source is what sets the first group apart: both groups
  // are otherwise plain values with one channel each.
  NetworkChannelSource source;
  source.groupID = QStringLiteral("REMOTE-G");
  member.source = source;
  CommunicationGroup network(QUuid::createUuid());
  network.channels = {member.id};
  CommunicationGroup ordinary(QUuid::createUuid());
  ordinary.channels = {local.id};
  // The three items go in with one change, so the configuration is not stored with a group whose
  // member is still missing.
  controller->modifyConfiguration([&](SessionConfiguration& c) {
    auto items = c.channels();
    items << CommunicationItem(member) << CommunicationItem(network) << CommunicationItem(ordinary);
    c.setChannels(items);
  });

  ASSERT_TRUE(done([&](auto r) { bridge->deleteGroup(text(network.id), r); }));
  EXPECT_FALSE(controller->configuration().channel(member.id).has_value());
  ASSERT_TRUE(done([&](auto r) { bridge->deleteGroup(text(ordinary.id), r); }));
  // The ordinary group's channel has a local source and has to outlive its group.
  EXPECT_TRUE(controller->configuration().channel(local.id).has_value());
  EXPECT_TRUE(controller->configuration().communicationGroups().isEmpty());
}

TEST_F(BridgeWritesTest, ReorderNeedsEveryItemExactlyOnce) {
  const auto a = text(addChannel(QStringLiteral("A")).id);
  const auto b = text(addChannel(QStringLiteral("B")).id);
  const auto c = text(addGroup(QStringLiteral("C")).id);
  const auto d = text(QUuid::createUuid());
  // One proposed order and the message it is refused with; nullopt means that it is accepted.
  struct Case {
    std::vector<std::string> ids;
    std::optional<std::string> error;
  };
  // The items are a, b and c. The first list lacks b; the second has the right length but names a
  // twice; the third holds a string that is no UUID. The fourth names all three plus an unknown id
  // and gets the same message as a list that is too short. Only the last is a full reordering.
  const std::vector<Case> cases = {
      {{c, a}, "IDs must include every existing item exactly once"},
      {{c, a, a}, "IDs must not contain duplicates"},
      {{c, a, "x"}, "All IDs must be valid UUID strings"},
      {{c, a, b, d}, "IDs must include every existing item exactly once"},
      {{c, a, b}, std::nullopt},
  };
  for (const auto& test : cases) {
    const auto before = controller->configuration();
    const auto result = done([&](auto r) { bridge->reorderItems(test.ids, r); });
    if (test.error) {
      // Asserted, not expected, because error() may be read only on a result that holds one.
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), APIError::badRequest(*test.error));
      EXPECT_EQ(controller->configuration(), before);
    } else {
      ASSERT_TRUE(result);
    }
  }
  // The accepted order comes last in the list, so the group now stands first.
  EXPECT_EQ(text(controller->configuration().channels()[0].id()), c);
}

TEST_F(BridgeWritesTest, SelectionCyclesThroughItemsAndAcceptsGroups) {
  using Select = APIResult<std::optional<APIRecord>>;
  // With no items the call succeeds and its optional is empty; having nothing to select is not an
  // error.
  EXPECT_FALSE(*await<Select>([&](auto r) { bridge->selectNextChannel(r); }));
  const auto a = addChannel(QStringLiteral("A"));
  addChannel(QStringLiteral("B"));
  const auto c = addGroup(QStringLiteral("C"));
  // The items stand in the order A, B, C. Stepping back arrives at the group at the end, and
  // stepping forward from there wraps round to A.
  EXPECT_EQ((**await<Select>([&](auto r) { bridge->selectPreviousChannel(r); }))["id"], text(c.id));
  EXPECT_EQ((**await<Select>([&](auto r) { bridge->selectNextChannel(r); }))["id"], text(a.id));
  // Selecting by name ignores case and takes a group too.
  ASSERT_TRUE(done([&](auto r) { bridge->selectChannel("c", r); }));
  EXPECT_EQ(controller->selectedItemID(), std::optional<QUuid>(c.id));
  EXPECT_EQ(done([&](auto r) { bridge->selectChannel("nobody", r); }).error(), notFound());
}

TEST_F(BridgeWritesTest, SentTextBecomesATypedFinishedEntryOfThatChannel) {
  const auto a = addChannel(QStringLiteral("A"));
  // A spy records only what is emitted after its creation, so it has to exist before the text is
  // sent.
  QSignalSpy published(&controller->transcript(), &Transcript::entryUpdated);
  // The blanks around the text belong to it and are stored as sent.
  ASSERT_TRUE(done([&](auto r) { bridge->sendText("a", " hi ", r); }));
  ASSERT_EQ(controller->transcript().entries().size(), 1);
  const auto& entry = *controller->transcript().entries().first();
  EXPECT_EQ(entry.text(), QStringLiteral(" hi "));
  EXPECT_EQ(entry.source(), TranscriptEntrySource::typed);
  EXPECT_FALSE(entry.inProgress());
  // Finished as typed text is, with the time it was finished, which auto-clear goes by.
  ASSERT_TRUE(entry.completeDate());
  // A full minute is allowed, so that a slow run does not fail the check.
  EXPECT_LE(entry.completeDate()->msecsTo(QDateTime::currentDateTimeUtc()), 60'000);
  EXPECT_EQ(entry.channelID(), a.id);
  // The entry is already finished when it is added, and the transcript reports exactly one update
  // for it.
  EXPECT_EQ(published.count(), 1);
  EXPECT_EQ(done([&](auto r) { bridge->sendText("b", "x", r); }).error(), notFound());

  // Clearing refuses an unknown channel, whereas listing the transcript ignores such a filter. The
  // entry has to survive this call, as the next checks read it.
  EXPECT_EQ(done([&](auto r) { bridge->clearTranscript(std::string("nobody"), r); }).error(), notFound());
  ASSERT_TRUE(done([&](auto r) { bridge->markTranscriptRead(std::string("A"), r); }));
  EXPECT_TRUE(controller->transcript().entries().first()->hasBeenSeen());
  // Without a channel the whole transcript is cleared.
  ASSERT_TRUE(done([&](auto r) { bridge->clearTranscript(std::nullopt, r); }));
  EXPECT_TRUE(controller->transcript().entries().isEmpty());
}

TEST_F(BridgeWritesTest, KeywordColoursParseOrLeaveTheColourAsItWas) {
  // The body sent and the colour expected in the answer; nullopt means the record carries no
  // highlightColor.
  struct Case {
    APIRecord body;
    std::optional<std::string> colour;
  };
  // Without a readable colour the keyword gets #57B9F4, and the three-digit "#f80" does not count
  // as readable. " ff8000 " shows that blanks and a missing # are accepted. The last keyword has a
  // colour but does not highlight, so its record leaves the colour out.
  const std::vector<Case> cases = {
      {{{"text", "a"}}, "#57B9F4"},
      {{{"text", "b"}, {"highlightColor", " ff8000 "}}, "#FF8000"},
      {{{"text", "c"}, {"highlightColor", "#f80"}}, "#57B9F4"},
      {{{"text", "d"}, {"highlightColor", "#ff8000"}, {"shouldHighlight", false}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto made = record([&](auto r) { bridge->createKeyword(as<APICreateKeyword>(c.body), r); });
    ASSERT_TRUE(made) << c.body.dump();
    EXPECT_EQ(made->contains("highlightColor"), c.colour.has_value());
    if (c.colour) {
      EXPECT_EQ((*made)["highlightColor"], *c.colour);
    }
  }
  // This is keyword "d", made with highlighting off. Switching it on brings out #FF8000, so the
  // colour was stored at creation even though the answer did not show it.
  const auto last = controller->configuration().keywords().last();
  const auto shown = record([&](auto r) { bridge->updateKeyword(text(last.id), as<APIUpdateKeyword>({{"shouldHighlight", true}}), r); });
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)["highlightColor"], "#FF8000");

  const auto a = addChannel(QStringLiteral("A"));
  const auto own = record([&](auto r) { bridge->addChannelKeyword("a", as<APICreateKeyword>({{"text", "mine"}}), r); });
  ASSERT_TRUE(own);
  const std::string ownID = (*own)["id"];
  // The configuration's keywords and a channel's own are separate lists: an id from one is not
  // found through the calls for the other, in either direction.
  EXPECT_EQ(record([&](auto r) { bridge->updateKeyword(ownID, as<APIUpdateKeyword>({{"text", "x"}}), r); }).error(), notFound());
  EXPECT_EQ(done([&](auto r) { bridge->removeChannelKeyword("a", text(last.id), r); }).error(), notFound());
  ASSERT_TRUE(done([&](auto r) { bridge->removeChannelKeyword("A", ownID, r); }));
  EXPECT_TRUE(controller->configuration().channel(a.id)->keywords.isEmpty());
  // A string that is no UUID is answered as not found, not as a bad request.
  EXPECT_EQ(done([&](auto r) { bridge->deleteKeyword("not-a-uuid", r); }).error(), notFound());
}

TEST_F(BridgeWritesTest, ConfigurationsExportAndImportAsCopiesUnderNewIds) {
  const auto a = addChannel(QStringLiteral("A"));
  addGroup(QStringLiteral("G"), {a.id});
  const auto active = controller->configuration();
  const auto exported = record([&](auto r) { bridge->exportConfiguration(text(active.id()), r); });
  ASSERT_TRUE(exported);

  // The exported data goes straight back in, while the original is still stored, so the copy needs
  // ids of its own.
  const auto imported = record([&](auto r) { bridge->importConfiguration((*exported)["data"], std::nullopt, r); });
  ASSERT_TRUE(imported);
  EXPECT_NE((*imported)["id"], text(active.id()));
  EXPECT_EQ((*imported)["channelCount"], 2);
  const auto copy = controller->configurations().last();
  EXPECT_NE(copy.channels()[0].id(), a.id);
  // The group's member list has to follow the channel to its new id; with the old one the copied
  // group would point at a channel the copy does not contain.
  EXPECT_EQ(copy.channels()[1].group()->channels, QList<QUuid>{copy.channels()[0].id()});
  // Importing adds the copy but leaves the active configuration as it was.
  EXPECT_EQ(controller->configuration().id(), active.id());

  // The snapshot covers the three refusals that follow: data that is not base64, an unknown field
  // and deleting the active configuration.
  const auto before = controller->configurations();
  EXPECT_EQ(record([&](auto r) { bridge->importConfiguration("not base64!", std::nullopt, r); }).error(),
            APIError::badRequest("Invalid base64 data"));
  const auto unknownField = QByteArray(R"({"surprise":1})").toBase64().toStdString();
  const auto decodeFailure = record([&](auto r) { bridge->importConfiguration(unknownField, std::nullopt, r); });
  ASSERT_FALSE(decodeFailure);
  // Data that is valid base64 but does not decode as a configuration gets another kind of error
  // than data that is not base64.
  EXPECT_EQ(decodeFailure.error().kind, APIError::Kind::other);
  EXPECT_EQ(done([&](auto r) { bridge->deleteConfiguration(text(active.id()), r); }).error(),
            APIError::conflict("Cannot delete the active configuration"));
  EXPECT_EQ(controller->configurations(), before);

  const auto renamed = record([&](auto r) { bridge->updateConfiguration(text(active.id()), "Show B", r); });
  ASSERT_TRUE(renamed);
  EXPECT_EQ(controller->configuration().name(), QStringLiteral("Show B"));
  // The copy is held by value, so its id can still be used after the deletion, and deleting it a
  // second time finds nothing.
  ASSERT_TRUE(done([&](auto r) { bridge->deleteConfiguration(text(copy.id()), r); }));
  EXPECT_EQ(done([&](auto r) { bridge->deleteConfiguration(text(copy.id()), r); }).error(), notFound());
}

TEST_F(BridgeWritesTest, AutomationWritesConvertFirstAndChangeNothingOnAnError) {
  const APIRecord webhook = {{"type", "httpWebhook"}, {"path", "go"}};
  // The three actions each show something the conversion does: 25 repeats are cut to 10, "post"
  // becomes "POST", and a text action without target or text gets "selected" and "{value}".
  const auto made = record([&](auto r) {
    bridge->createAutomation(
        as<APICreateAutomation>({{"name", "Go"},
                                 {"trigger", webhook},
                                 {"actions",
                                  {{{"type", "flashWindow"}, {"repeats", 25}, {"delay", 2.5}},
                                   {{"type", "httpRequest"}, {"url", "http://127.0.0.1/x"}, {"method", "post"}},
                                   {{"type", "sendTextToChannel"}}}}}),
        r);
  });
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)["enabled"], true);
  EXPECT_EQ((*made)["executionPolicy"], "cancelAndRestart");
  EXPECT_EQ((*made)["actions"][0]["repeats"], 10);
  EXPECT_EQ((*made)["actions"][0]["delay"], 2.5);
  EXPECT_EQ((*made)["actions"][1]["method"], "POST");
  // A timeout that was not given is left out of the answer instead of being shown as a default.
  EXPECT_FALSE((*made)["actions"][1].contains("timeout"));
  EXPECT_EQ((*made)["actions"][2]["target"], "selected");
  EXPECT_EQ((*made)["actions"][2]["text"], "{value}");

  const auto before = controller->configuration();
  struct Case {
    APIRecord body;
    std::string message;
  };
  // In the first body a valid action stands before the unknown one, so a list that fails part way
  // must not leave anything stored. "MIDI" and "Message" are refused as unknown types, and "a" is
  // no UUID.
  const std::vector<Case> refused = {
      {{{"name", "x"}, {"trigger", webhook}, {"actions", {{{"type", "showWindow"}}, {{"type", "MIDI"}}}}},
       "Unknown action type: MIDI"},
      {{{"name", "x"}, {"trigger", {{"type", "Message"}}}, {"actions", APIRecord::array()}},
       "Unknown trigger type: Message"},
      {{{"name", "x"}, {"trigger", {{"type", "httpWebhook"}}}, {"actions", APIRecord::array()}},
       "httpWebhook requires a non-empty 'path'"},
      {{{"name", "x"}, {"trigger", webhook}, {"actions", {{{"type", "selectChannel"}, {"targetChannelId", "a"}}}}},
       "selectChannel requires a valid targetChannelId"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(record([&](auto r) { bridge->createAutomation(as<APICreateAutomation>(c.body), r); }).error(), APIError::badRequest(c.message));
  }
  const std::string id = (*made)["id"];
  // The new name is valid but comes with a trigger that is not. As the whole body is converted
  // before anything is stored, the name must not change either, which the comparison with the
  // snapshot confirms.
  EXPECT_EQ(record([&](auto r) { bridge->updateAutomation("go", as<APIUpdateAutomation>({{"name", "Renamed"}, {"trigger", {{"type", "x"}}}}), r); })
                .error(),
            APIError::badRequest("Unknown trigger type: x"));
  EXPECT_EQ(controller->configuration(), before);

  const auto disabled = record([&](auto r) { bridge->setAutomationEnabled("GO", false, r); });
  ASSERT_TRUE(disabled);
  EXPECT_EQ((*disabled)["enabled"], false);
  // Switching an automation off leaves its actions alone, and it is found by name whatever the
  // case.
  EXPECT_EQ((*disabled)["actions"], (*made)["actions"]);
  EXPECT_EQ((*disabled)["id"], id);
}

TEST_F(BridgeWritesTest, TargetWordsReadInAnyCaseAndPoliciesByTheirExactWords) {
  const auto channel = QUuid::createUuid();
  struct Case {
    std::string given;
    std::string written;
  };
  // Each word is parsed and written out again. "ALL" comes back in lower case, while "Stage" keeps
  // its capital because it is a name and not a keyword. "everyone" is neither a known word nor a
  // UUID and falls back to "all" here, though the route refuses it. An id comes back in its
  // standard form.
  const std::vector<Case> cases = {
      {"all", "all"},
      {"selected", "selected"},
      {"dynamic:", "dynamic:"},
      {"dynamic:Stage", "dynamic:Stage"},
      {"ALL", "all"},
      {"Selected", "selected"},
      {"Dynamic:Stage", "dynamic:Stage"},
      {"everyone", "all"},
      {QString::fromStdString(text(channel)).toLower().toStdString(), text(channel)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AutomationAPIConversion::formatActionTarget(AutomationAPIConversion::parseActionTarget(c.given)),
              c.written)
        << c.given;
  }
  EXPECT_EQ(AutomationAPIConversion::policy("ignoreIfRunning"), AutomationExecutionPolicy::ignoreIfRunning);
  // Policies are matched with their case: one capital too many falls back to cancelAndRestart, the
  // policy a new automation gets when none is given.
  EXPECT_EQ(AutomationAPIConversion::policy("IgnoreIfRunning"), AutomationExecutionPolicy::cancelAndRestart);
}

// Automations created through the API are the ones the engine holds at the next request: a
// webhook runs each on its path, however its slashes were written; a path none has is 404.
TEST_F(BridgeWritesTest, WebhooksOverHttpRunEveryAutomationOnThatPathHoweverItsSlashesAreWritten) {
  std::vector<std::string> ids;
  // The two spellings stand for the same path, scene/go, once slashes at the start and doubled
  // ones are reduced.
  for (const char* path : {"scene/go", "/scene//go"}) {
    const APIRecord trigger = {{"type", "httpWebhook"}, {"path", path}};
    const auto made = record([&](auto r) {
      // The spelling with a leading slash gets the name "Second", so the names tell which
      // automation ran.
      bridge->createAutomation(as<APICreateAutomation>({{"name", *path == '/' ? "Second" : "First"},
                                                        {"trigger", trigger},
                                                        {"actions", APIRecord::array()}}),
                               r);
    });
    ASSERT_TRUE(made);
    ids.push_back((*made)["id"].get<std::string>());
  }
  // The spy listens to the controller's own engine, to which the fixture's triggerWebhook passes
  // each request after logging it.
  QSignalSpy triggered(automations.data(), &AutomationsManager::automationTriggered);
  controller->setApiPort(0);
  controller->setApiEnabled(true);
  ASSERT_TRUE(waitUntil([this] { return api->isRunning() && !api->isUpdating(); }));
  const auto port = std::uint16_t(*controller->apiBoundPort());

  const auto response = request(port, "POST", "/api/v1/webhooks/scene/go?take=2", {}, "hello");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->result_int(), 200);
  ASSERT_EQ(triggered.count(), 2);
  // The second argument of the signal is the automation's name; the two ran in the order they were
  // created.
  EXPECT_EQ(triggered[0][1].toString(), QStringLiteral("First"));
  EXPECT_EQ(triggered[1][1].toString(), QStringLiteral("Second"));
  // One request is handed over once, although it ran two automations.
  ASSERT_EQ(runs->webhooks.size(), 1u);
  const auto& handed = runs->webhooks[0];
  // The path arrives without its query, which is split into the parameters instead.
  EXPECT_EQ(handed.path, QStringLiteral("scene/go"));
  EXPECT_EQ(handed.body, std::optional<QString>(QStringLiteral("hello")));
  EXPECT_EQ(handed.method, QStringLiteral("POST"));
  EXPECT_EQ(handed.queryParameters.at(QStringLiteral("take")), QStringLiteral("2"));

  // Only the slashes are evened out. Case still counts, so "Scene/go" matches neither automation
  // and the number of runs stays at 2.
  const auto miss = request(port, "POST", "/api/v1/webhooks/Scene/go");
  ASSERT_TRUE(miss);
  EXPECT_EQ(miss->result_int(), 404);
  EXPECT_EQ(nlohmann::json::parse(miss->body())["error"]["message"],
            "No automation registered for webhook path: Scene/go");
  EXPECT_EQ(triggered.count(), 2);

  // Deleted through the API, the automation is gone for the next request as well.
  for (const auto& id : ids) ASSERT_TRUE(done([&](auto r) { bridge->deleteAutomation(id, r); }));
  // The server has been running all along, so it must notice the deletions without a restart.
  const auto gone = request(port, "POST", "/api/v1/webhooks/scene/go");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->result_int(), 404);
  EXPECT_EQ(triggered.count(), 2);
}

TEST_F(BridgeWritesTest, OscArgumentsThatDoNotConvertAreLeftOut) {
  // One argument as sent, both parts as text, and what it becomes; nullopt means it is left out of
  // the message.
  struct Case {
    const char* type;
    const char* value;
    std::optional<OSCArgument> expected;
  };
  // 2147483648 is one more than the largest 32-bit integer, and "Int" fails because type words are
  // matched with their case. Numbers must fit as a whole: a leading blank or trailing letter is
  // too much, though a plus sign is accepted. Booleans do not drop out: "True" becomes false,
  // while "1" is true.
  const std::vector<Case> cases = {
      {"int", "+12", OSCArgument::int32(12)},  {"int", "1.5", std::nullopt},
      {"int", "2147483648", std::nullopt},     {"Int", "1", std::nullopt},
      {"float", "2.5", OSCArgument::float32(2.5f)}, {"float", " 2.5", std::nullopt},
      {"float", "2.5x", std::nullopt},         {"bool", "True", OSCArgument::boolean(false)},
      {"bool", "1", OSCArgument::boolean(true)}, {"string", "", OSCArgument::string(QString())},
  };
  OSCDestination desk;
  desk.name = QStringLiteral("Desk");
  controller->setOscDestinations({desk});
  for (const auto& c : cases) {
    // Emptied before each case, because the wait below looks for any message and front() must be
    // the one just sent.
    runs->osc.clear();
    ASSERT_TRUE(done([&](auto r) {
      bridge->sendOSC(as<APISendOSC>({{"destinationId", "Desk"},
                                      {"addressPattern", "/x"},
                                      {"arguments", {{{"type", c.type}, {"value", c.value}}}}}),
                      r);
    }));
    // The message may reach the service after the reply, so it is awaited.
    ASSERT_TRUE(waitUntil([this] { return !runs->osc.empty(); }));
    const auto& sent = runs->osc.front().first;
    // The destination was given by name and is passed on as its id.
    EXPECT_EQ(sent.destinationID, std::optional<QUuid>(desk.id));
    if (c.expected) {
      ASSERT_EQ(sent.message.arguments.size(), 1u) << c.type << " " << c.value;
      EXPECT_EQ(sent.message.arguments.front(), *c.expected) << c.type << " " << c.value;
    } else {
      // The message itself is still sent, only without the argument.
      EXPECT_TRUE(sent.message.arguments.empty()) << c.type << " " << c.value;
    }
  }
  // A destination that is not there sends nothing.
  runs->osc.clear();
  EXPECT_EQ(done([&](auto r) { bridge->sendOSC(as<APISendOSC>({{"destinationId", "Nowhere"}, {"addressPattern", "/x"}}), r); }).error().kind,
            APIError::Kind::notFound);
  EXPECT_TRUE(runs->osc.empty());
}

TEST_F(BridgeWritesTest, OscSettingsKeepWhatIsLeftOutAndDestinationsAreFoundByName) {
  const auto before = controller->oscServerConfiguration();
  // Only the switch is in the body, so the port must still be the one read beforehand.
  const auto kept = record([&](auto r) { bridge->updateOSCServer(as<APIUpdateOSCServer>({{"isEnabled", true}}), r); });
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)["receivePort"], before.receivePort);

  const auto made = record([&](auto r) {
    bridge->createOSCDestination(as<APICreateOSCDestination>({{"name", "Desk"}, {"host", "10.0.0.1"}, {"port", 53000}}),
                                 r);
  });
  ASSERT_TRUE(made);
  // A destination made without the flag is enabled.
  EXPECT_EQ((*made)["isEnabled"], true);
  // Found as "desk" although stored as "Desk"; only the port is given, so the name has to stay.
  const auto moved =
      record([&](auto r) { bridge->updateOSCDestination("desk", as<APIUpdateOSCDestination>({{"port", 9000}}), r); });
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)["name"], "Desk");
  EXPECT_EQ(controller->oscDestinations().first().port, 9000);
  ASSERT_TRUE(done([&](auto r) { bridge->deleteOSCDestination("DESK", r); }));
  // The same call a second time finds nothing, which shows that the first one removed it.
  EXPECT_EQ(done([&](auto r) { bridge->deleteOSCDestination("DESK", r); }).error(), notFound());
}

TEST_F(BridgeWritesTest, MidiMessagesAreClampedAndUnknownTypesRefused) {
  // Type words are matched with their case, so "noteon" is unknown while "noteOn" below is
  // accepted.
  EXPECT_EQ(done([&](auto r) { bridge->sendMIDI(as<APISendMIDI>({{"type", "noteon"}, {"channel", 0}}), r); }).error(),
            APIError::badRequest("Unknown MIDI type: noteon"));
  // Note 200 is brought down to 127, the highest in MIDI, and the velocity left out becomes 0. The
  // device id comes as text and is read as a number, which may be negative.
  ASSERT_TRUE(done([&](auto r) { bridge->sendMIDI(as<APISendMIDI>({{"type", "noteOn"}, {"channel", 1}, {"note", 200}, {"deviceId", "-7"}}), r); }));
  ASSERT_TRUE(waitUntil([this] { return !runs->midi.empty(); }));
  const auto& command = runs->midi.front();
  ASSERT_TRUE(command.device);
  EXPECT_EQ(command.device->identifier, -7);
  EXPECT_EQ(command.event, MIDIEvent::noteOn(1, 127, 0));
}

TEST_F(BridgeWritesTest, WindowActionsReachTheNotificationsAndFlashValuesAreBounded) {
  // Declared before the bridge that receives its address, so it is destroyed after that bridge.
  AutomationNotifications notifications;
  auto services = bridgeServices();
  services.notifications = &notifications;
  // The fixture's services set no notifications, so this test needs a bridge of its own.
  auto withWindows = std::make_shared<APIDataSourceBridge>(*controller, services);
  QSignalSpy flashes(&notifications, &AutomationNotifications::flashWindowAction);
  QSignalSpy scrolls(&notifications, &AutomationNotifications::scrollTranscriptCurrentAction);

  ASSERT_TRUE(done([&](auto r) { withWindows->performAction("scrollToCurrent", r); }));
  EXPECT_EQ(scrolls.count(), 1);
  // The fields are duration, text and repeats. Zero repeats are raised to 1, the lower bound.
  ASSERT_TRUE(done([&](auto r) { withWindows->performFlashWindow(APIFlashWindow{std::nullopt, std::nullopt, 0}, r); }));
  // The action called by name takes no values, so it flashes with the defaults, a duration of 0.5
  // among them.
  ASSERT_TRUE(done([&](auto r) { withWindows->performAction("flashWindow", r); }));
  ASSERT_EQ(flashes.count(), 2);
  const auto first = flashes[0][0].value<FlashWindowPayload>();
  const auto second = flashes[1][0].value<FlashWindowPayload>();
  EXPECT_EQ(first.repeats.value(), 1);
  EXPECT_EQ(second.duration, 0.5);
  // Each flash gets a new id, so that two with the same values can still be told apart.
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(done([&](auto r) { withWindows->performAction("explode", r); }).error().kind, APIError::Kind::badRequest);

  ASSERT_TRUE(done([&](auto r) {
    withWindows->performFlashWindow(APIFlashWindow{2.0, "Cue", 25}, r);
  }));
  ASSERT_EQ(flashes.count(), 3);
  const auto third = flashes[2][0].value<FlashWindowPayload>();
  EXPECT_EQ(third.duration, 2.0);
  EXPECT_EQ(third.text, QStringLiteral("Cue"));
  // 25 repeats are cut to 10, the same upper bound as for a flash inside an automation.
  EXPECT_EQ(third.repeats.value(), 10);
  EXPECT_EQ(third.cooldownPeriod, 0);
}

// Every kind of automation, read through the API and written back as read, reads the same
// afterwards, and keeps what the API form does not show.
TEST_F(BridgeWritesTest, AnAutomationReadAndWrittenBackUnchangedStaysTheSame) {
  const QUuid channel = addChannel(QStringLiteral("A")).id;
  FlashWindowPayload flash;
  flash.color = QVColor();
  flash.color.set_red(0.2);
  flash.color.set_alpha(1);
  flash.fontSize = 60;
  flash.cooldownPeriod = 4;
  flash.mode = FlashWindowPayload::Mode::untilAcknowledged;
  flash.text = QStringLiteral("Go");
  flash.duration = 2;
  MIDICommand note;
  note.event = MIDIEvent::noteOn(3, 64, 90);
  OSCSend send;
  send.message.addressPattern = QStringLiteral("/cue/7/go");
  HTTPRequestPayload http;
  http.url = QStringLiteral("http://127.0.0.1:9999/hit?v={value}");
  http.headers[QStringLiteral("X-Key")] = QStringLiteral("v");
  http.timeout = 10;
  // One action of each kind listed, including MIDI and OSC, which the API cannot create but has to
  // carry through a read and a write.
  std::vector<AutomationAction> kinds = {
      {flash}, {AutomationAction::SelectChannel{channel}}, {ClearTranscriptPayload{AutomationTarget::dynamic(QStringLiteral("Stage"))}},
      {MarkTranscriptAsReadPayload{AutomationTarget::selected()}}, {note}, {send},
      {SendTextToChannelPayload{AutomationTarget::channel(channel), QString()}}, {http},
      {AutomationAction::ShowWindow{}}, {AutomationAction::ScrollTranscriptToCurrent{}}};
  MIDICommand midiTrigger;
  midiTrigger.event = MIDIEvent::controlChange(2, 7, MIDIControlChange::Set{100});
  MessageFilter filter;
  filter.channelID = channel;
  filter.keywords = {QStringLiteral("fire")};
  controller->setApiPort(0);
  controller->setApiEnabled(true);
  ASSERT_TRUE(waitUntil([this] { return api->isRunning() && !api->isUpdating(); }));
  const auto port = std::uint16_t(*controller->apiBoundPort());
  const std::vector<AutomationTrigger> triggers = {{filter}, {midiTrigger},
                                                   {OSCTrigger{QStringLiteral("/desk/*"), {}}},
                                                   // Stored paths are kept normalised (no leading slash).
                                                   {AutomationTrigger::HTTPWebhook{QStringLiteral("door")}}};
  // Each trigger gets an automation of its own that holds every action above, appended behind the
  // earlier ones, so last() is the one under test.
  for (const auto& trigger : triggers) {
    Automation automation;
    automation.name = QStringLiteral("Round trip");
    automation.trigger = trigger;
    // Emptied so that the list holds exactly the steps added below.
    automation.actions.clear();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      SequencedAutomationAction step;
      // A step waits half its index in seconds, so index 3 gives 1.5, except index 1, which gets
      // -3 to send a negative delay through the round trip.
      step.delay = i == 1 ? -3 : double(i) / 2;
      step.action = kinds[i];
      automation.actions.push_back(step);
    }
    auto copy = controller->configuration();
    auto automations = copy.automations();
    // Stored directly and not through the API, which has no form for creating some of these
    // actions.
    automations.append(makeAutomationMessage(automation));
    copy.setAutomations(automations);
    controller->setConfiguration(copy);
    // A copy, not a reference, because the PUT below writes to the stored automation.
    const QVAutomation storedBefore = controller->configuration().automations().last();

    // Through the server, as a client does it.
    const std::string path = "/api/v1/automations/" + text(automation.id);
    const auto read = request(port, "GET", path);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->result_int(), 200) << read->body();
    // Only the "data" part is sent back, without the envelope around it, as the body of the PUT.
    const std::string record = nlohmann::json::parse(read->body())["data"].dump();
    const auto written = request(port, "PUT", path, {{"Content-Type", "application/json"}}, record);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->result_int(), 200) << written->body();
    const auto again = request(port, "GET", path);
    ASSERT_TRUE(again);
    // Comparing the dumped text makes a difference in any field or number visible.
    EXPECT_EQ(nlohmann::json::parse(again->body())["data"].dump(), record);
    // The stored message is compared too, because a field missing from the API's record could be
    // lost in the write without the two records differing.
    EXPECT_EQ(controller->configuration().automations().last(), storedBefore)
        << AutomationAPIConversion::triggerTypeName(trigger);
  }

  // A new MIDI or OSC action cannot be made through the API: it has no form there.
  const auto made = record([&](auto r) {
    bridge->createAutomation(
        as<APICreateAutomation>({{"name", "N"}, {"trigger", {{"type", "osc"}}}, {"actions", {{{"type", "midi"}}}}}), r);
  });
  EXPECT_EQ(made.error(), APIError::badRequest("Unknown action type: midi"));
}

}  // namespace
}  // namespace quorvel::test
