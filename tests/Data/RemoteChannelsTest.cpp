/*
 * Exercises how a DataController keeps network channels in step with remote machines, with fakes
 * in place of the machines, the sharing service and the channel managers. Tests put items into the
 * configuration, trigger a metadata refresh, a discovery list, a membership update or a retry, and
 * read the configuration back. A refresh goes on only once its open question is answered, so a
 * test waits for the question, answers it through the fake, then waits for the next one or the
 * end. Much of this runs through the event loop, which the tests keep going while they wait.
 */
#include "DataTestSupport.h"
#include "Model/ConfigurationLimits.h"
#include "Model/GroupMembershipUpdate.h"
#include "Model/PublisherCapacity.h"

#include "support/TestSupport.h"

#include "Logging/LogSanitizingSink.h"
#include "Logging/Logging.h"

#include <QSignalSpy>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <gtest/gtest.h>

#include <thread>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Bonjour = NetworkChannelSource::BonjourConnection;
using Manual = NetworkChannelSource::ManualConnection;

// Host and port are the same for every service; tests tell machines apart by id and name. The
// target expected for M1 and Studio is the two joined, M1Studio.
DiscoveredService service(const QString& machineID, const QString& machineName) {
  DiscoveredService s;
  s.machineID = machineID;
  s.machineName = machineName;
  s.hostName = QStringLiteral("studio.local");
  s.port = 25000;
  return s;
}

CommunicationChannel remoteChannel(const QString& name, NetworkChannelSource source) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  channel.source = std::move(source);
  return channel;
}

// The machine is M1, Studio whatever the connection says, so a test that needs another machine
// must overwrite machineID. The password is a distinct word that the log test searches for.
NetworkChannelSource sourceVia(NetworkChannelSource::Connection connection, const QString& channelID,
                               const QString& channelName) {
  NetworkChannelSource source(std::move(connection));
  source.machineID = QStringLiteral("M1");
  source.machineName = QStringLiteral("Studio");
  source.machinePassword = QStringLiteral("machine-secret");
  source.channelID = channelID;
  source.channelName = channelName;
  return source;
}

// The source keeps its default, which the tests count on not being a network source.
CommunicationChannel remoteTestLocalChannel(const QString& name) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = name;
  return channel;
}

RemoteMachineChannels answer(const QString& machineID, const QString& machineName, QList<RemoteChannelInfo> channels) {
  return RemoteMachineChannels{machineID, machineName, std::move(channels)};
}

RemoteChannelInfo shared(const QString& id, const QString& name, const QString& language = {}) {
  return RemoteChannelInfo{id, name, false, language};
}

// Works only for a channel item with a network source; with another source std::get throws
// std::bad_variant_access. The reference points into the item and must not outlive it.
const NetworkChannelSource& sourceOf(const CommunicationItem& item) {
  return std::get<NetworkChannelSource>(item.channel()->source);
}

class RemoteChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto services = harness.services();
    services.remoteMachines = remote;
    auto fakeSharing = std::make_unique<test::FakeSharing>();
    // The raw pointer is taken before ownership moves on with the services. It only borrows the
    // fake, so that tests can look at the discovery switches.
    sharing = fakeSharing.get();
    services.sharing = std::move(fakeSharing);
    controller = std::make_unique<DataController>(std::move(services));
    test::spinEventLoop(20ms);  // start-up tasks
  }

  // The list is moved into the configuration, so the callback can use it only once. Tests read
  // items() straight after this call.
  void setItems(QList<CommunicationItem> items) {
    controller->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels(std::move(items)); });
  }
  // Refers to the live configuration. A test that compares before and after has to copy the list
  // first, and one that makes a further update has to read it again.
  const QList<CommunicationItem>& items() const { return controller->configuration().channels(); }

  // Starts a refresh; returns a flag that turns true when it has finished.
  std::shared_ptr<bool> refresh(QList<DiscoveredService> services) {
    // Shared between caller and callback, so the flag still exists if the refresh ends after the
    // caller has let go of it.
    auto finished = std::make_shared<bool>(false);
    controller->remoteMetadataRefresh().start(services, [finished] { *finished = true; });
    return finished;
  }

  // Counts the questions still open, not those asked so far. An answer takes its question away, so
  // waiting for 1 again after an answer means waiting for the next machine.
  bool waitForQuestions(std::size_t count) {
    return test::waitUntil([&] { return remote->questions.size() == count; });
  }

  // Starts from the current settings so that only these two values change, then runs the event
  // loop so that follow-up work is done before the caller checks.
  void setSharing(bool enabled, std::uint16_t port = 25000) {
    NetworkSettings settings = controller->networkSettings();
    settings.enabled = enabled;
    settings.port = port;
    controller->setNetworkSettings(settings);
    test::spinEventLoop(20ms);
  }

  // Members are destroyed in reverse order: the controller goes first, while the harness and the
  // fake machines it was built on still exist. Keep it last.
  test::ControllerHarness harness;
  std::shared_ptr<test::FakeRemoteMachines> remote = std::make_shared<test::FakeRemoteMachines>();
  test::FakeSharing* sharing = nullptr;
  std::unique_ptr<DataController> controller;
};

// ---------------------------------------------------------------- metadata refresh

struct ApplyCase {
  // One refresh of one channel: stored goes into the configuration, the machine answers with
  // response, and the whole source is then compared with expected, not just the fields that should
  // change.
  const char* name;
  NetworkChannelSource stored;
  RemoteMachineChannels response;
  NetworkChannelSource expected;
};

// Takes the source by value, so the base stays as it was and a case states only what differs from
// it.
NetworkChannelSource with(NetworkChannelSource source, const std::function<void(NetworkChannelSource&)>& change) {
  change(source);
  return source;
}

// Each case refreshes one channel standing among items that must stay untouched: a local channel,
// a network channel without a connection, and a group. The refresh gets an empty service list
// because a typed host and port need no discovery.
TEST_F(RemoteChannelsTest, ResponseUpdatesMachineAndRemoteChannelAsAnswered) {
  const auto base = sourceVia(Manual{QStringLiteral("10.0.0.5"), 25000}, QStringLiteral("C1"), QStringLiteral("Stage"));
  const std::vector<ApplyCase> cases = {
      {"new machine id and name, renamed channel",
       base,
       answer(QStringLiteral("M2"), QStringLiteral("Studio B"),
              {shared(QStringLiteral("C0"), QStringLiteral("Other")), shared(QStringLiteral("C1"), QStringLiteral("Main Stage"))}),
       with(base,
            [](auto& s) {
              // C1 stands second in the answer, behind C0, so the new name has to come from a
              // match on the id and not from the first entry.
              s.machineID = QStringLiteral("M2");
              s.machineName = QStringLiteral("Studio B");
              s.channelName = QStringLiteral("Main Stage");
            })},
      {"empty machine id is taken as well",
       base,
       answer(QString(), QStringLiteral("Studio"), {shared(QStringLiteral("C1"), QStringLiteral("Stage"))}),
       with(base, [](auto& s) { s.machineID.clear(); })},
      {"channel id no longer listed: the one listed under the stored name takes its place",
       base,
       answer(QStringLiteral("M1"), QStringLiteral("Studio"), {shared(QStringLiteral("C9"), QStringLiteral("Stage"))}),
       with(base, [](auto& s) { s.channelID = QStringLiteral("C9"); })},
      {"neither id nor name listed: the channel stays",
       base,
       answer(QStringLiteral("M1"), QStringLiteral("Studio"), {shared(QStringLiteral("C9"), QStringLiteral("Foyer"))}),
       base},
      {"empty channel id: the channel list is not consulted",
       with(base, [](auto& s) { s.channelID.clear(); }),
       answer(QStringLiteral("M3"), QStringLiteral("Hall"), {shared(QStringLiteral("C9"), QStringLiteral("Stage"))}),
       with(base,
            [](auto& s) {
              // The answer lists C9 under the stored name Stage, yet the empty id stays empty.
              // Only the machine's id and name are taken.
              s.channelID.clear();
              s.machineID = QStringLiteral("M3");
              s.machineName = QStringLiteral("Hall");
            })},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = remoteChannel(QStringLiteral("My name"), c.stored);
    auto unrelatedLocal = remoteTestLocalChannel(QStringLiteral("Mic"));
    auto noConnection = remoteChannel(QStringLiteral("Unset"), NetworkChannelSource{});
    CommunicationGroup group(QUuid::createUuid());
    group.channels = {target.id, unrelatedLocal.id};
    setItems({unrelatedLocal, target, noConnection, group});
    // A copy, since items() refers to the list that the refresh is about to change.
    const auto before = items();

    auto finished = refresh({});
    // One question for four items: only the target has a machine that can be asked.
    ASSERT_TRUE(waitForQuestions(1));
    EXPECT_EQ(remote->questions.front().target, QStringLiteral("10.0.0.5:25000"));
    remote->answer(c.response);
    ASSERT_TRUE(test::waitUntil([&] { return *finished; }));
    EXPECT_TRUE(remote->questions.empty());

    ASSERT_EQ(items().size(), 4);
    EXPECT_EQ(sourceOf(items()[1]), c.expected);
    EXPECT_EQ(items()[1].name(), QStringLiteral("My name"));  // the local name is never changed
    EXPECT_EQ(items()[0], before[0]);
    EXPECT_EQ(items()[2], before[2]);
    EXPECT_EQ(items()[3], before[3]);
  }
}

// The stored source already holds M1, Studio, C1 and Stage, exactly what the answer brings, so the
// refresh must neither signal a change nor leave a save pending.
TEST_F(RemoteChannelsTest, AnAnswerThatChangesNothingDoesNotWriteTheConfiguration) {
  auto target =
      remoteChannel(QStringLiteral("A"), sourceVia(Bonjour{QStringLiteral("M1Studio")}, QStringLiteral("C1"), QStringLiteral("Stage")));
  setItems({target});
  test::spinEventLoop(300ms);  // let the save of the set-up happen
  // Made after the set-up, so that the change from setItems() is not counted.
  QSignalSpy changes(controller.get(), &DataController::configurationChanged);

  auto finished = refresh({service(QStringLiteral("M1"), QStringLiteral("Studio"))});
  ASSERT_TRUE(waitForQuestions(1));
  EXPECT_EQ(remote->questions.front().target, QStringLiteral("M1Studio"));
  remote->answer(answer(QStringLiteral("M1"), QStringLiteral("Studio"), {shared(QStringLiteral("C1"), QStringLiteral("Stage"))}));
  ASSERT_TRUE(test::waitUntil([&] { return *finished; }));
  EXPECT_EQ(changes.count(), 0);
  EXPECT_FALSE(controller->isSavePending());
}

// Of four channels, one whose service is not in the discovered list and one with an empty host are
// passed over without a question. The other two are asked in list order, and the failure of the
// first does not end the refresh.
TEST_F(RemoteChannelsTest, ChannelsAreAskedOneAfterAnotherAndUnreachableOnesSkippedOrLeftAlone) {
  // M7 replaces the M1 that sourceVia() sets. M1 is the id of the service passed to the refresh
  // below, so with it this channel could be found after all.
  auto unknownService = remoteChannel(
      QStringLiteral("Gone"),
      with(sourceVia(Bonjour{QStringLiteral("M7Nowhere")}, {}, {}), [](auto& s) { s.machineID = QStringLiteral("M7"); }));
  auto emptyHost = remoteChannel(QStringLiteral("Blank"), sourceVia(Manual{QString(), 25000}, {}, {}));
  auto manual = remoteChannel(QStringLiteral("Typed"), sourceVia(Manual{QStringLiteral("10.0.0.5"), 25001}, {}, {}));
  auto found = remoteChannel(QStringLiteral("Found"), sourceVia(Bonjour{QStringLiteral("M1Studio")}, {}, {}));
  setItems({unknownService, emptyHost, manual, found});
  const auto before = items();

  auto finished = refresh({service(QStringLiteral("M1"), QStringLiteral("Studio"))});
  ASSERT_TRUE(waitForQuestions(1));
  EXPECT_EQ(remote->questions.front().target, QStringLiteral("10.0.0.5:25001"));
  // Gives a second question time to appear; a check right away could miss one sent a moment later.
  test::spinEventLoop(20ms);
  EXPECT_EQ(remote->questions.size(), 1u);  // the next machine waits for this answer

  remote->answer(tl::make_unexpected(RemoteQueryError{QStringLiteral("Connection refused")}));
  ASSERT_TRUE(waitForQuestions(1));
  EXPECT_EQ(remote->questions.front().target, QStringLiteral("M1Studio"));
  EXPECT_EQ(items(), before);  // a failed question changes nothing

  remote->answer(tl::make_unexpected(RemoteQueryError{QStringLiteral("Timed out")}));
  ASSERT_TRUE(test::waitUntil([&] { return *finished; }));
  EXPECT_EQ(items(), before);
}

// A publisher renamed after a name collision ("Studio #2") is the same machine: the refresh
// finds it as the running channels and the source pickers do, asks it, and takes its answer.
TEST_F(RemoteChannelsTest, APublisherRenamedAfterACollisionIsAskedUnderItsNewName) {
  // The list offers M2 named Studio first and M1 named Studio #2 second. A match on the machine's
  // name alone would pick M2; the expected target joins M1 and the new name.
  auto renamed = remoteChannel(QStringLiteral("Desk"),
                               sourceVia(Bonjour{QStringLiteral("M1Studio")}, QStringLiteral("C1"), QStringLiteral("Old")));
  setItems({renamed});
  auto finished = refresh({service(QStringLiteral("M2"), QStringLiteral("Studio")),
                           service(QStringLiteral("M1"), QStringLiteral("Studio #2"))});
  ASSERT_TRUE(waitForQuestions(1));
  EXPECT_EQ(remote->questions.front().target, QStringLiteral("M1Studio #2"));
  remote->answer(answer(QStringLiteral("M1"), QStringLiteral("Studio"), {shared(QStringLiteral("C1"), QStringLiteral("Desk"))}));
  ASSERT_TRUE(test::waitUntil([&] { return *finished; }));
  EXPECT_EQ(sourceOf(items()[0]).channelName, QStringLiteral("Desk"));
  EXPECT_EQ(sourceOf(items()[0]).machineID, QStringLiteral("M1"));
}

// Channels of one machine, wherever they stand in the list, share its one answer, written at
// once; a machine that does not answer is not asked again for its other channels.
TEST_F(RemoteChannelsTest, EachMachineIsAskedOnceAndItsAnswerReachesAllItsChannels) {
  // All seats start with the same old channel name, so the new names can only be told apart by
  // channel id: from one answer C1 becomes Stage and C2 becomes Foyer.
  auto seat = [](const char* id, NetworkChannelSource::Connection connection) {
    return remoteChannel(QStringLiteral("Mine"), sourceVia(std::move(connection), QString::fromLatin1(id), QStringLiteral("Old")));
  };
  auto first = seat("C1", Bonjour{QStringLiteral("M1Studio")});
  auto typed = seat("C7", Manual{QStringLiteral("10.0.0.5"), 25000});
  auto second = seat("C2", Bonjour{QStringLiteral("M1Studio")});
  auto typedAgain = seat("C8", Manual{QStringLiteral("10.0.0.5"), 25000});
  // The two machines alternate at positions 0 to 3, so merging only neighbouring channels would
  // still ask M1 twice.
  setItems({first, typed, second, typedAgain});
  test::spinEventLoop(300ms);  // let the save of the set-up happen
  QSignalSpy changes(controller.get(), &DataController::configurationChanged);

  auto finished = refresh({service(QStringLiteral("M1"), QStringLiteral("Studio"))});
  ASSERT_TRUE(waitForQuestions(1));
  EXPECT_EQ(remote->questions.front().target, QStringLiteral("M1Studio"));
  remote->answer(answer(QStringLiteral("M1"), QStringLiteral("Studio B"),
                        {shared(QStringLiteral("C1"), QStringLiteral("Stage")), shared(QStringLiteral("C2"), QStringLiteral("Foyer"))}));
  ASSERT_TRUE(waitForQuestions(1));
  EXPECT_EQ(remote->questions.front().target, QStringLiteral("10.0.0.5:25000"));
  // One signal for two updated channels: both were written together, before the next machine was
  // asked.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(sourceOf(items()[0]).machineName, QStringLiteral("Studio B"));
  EXPECT_EQ(sourceOf(items()[0]).channelName, QStringLiteral("Stage"));
  EXPECT_EQ(sourceOf(items()[2]).machineName, QStringLiteral("Studio B"));
  EXPECT_EQ(sourceOf(items()[2]).channelName, QStringLiteral("Foyer"));
  EXPECT_EQ(items()[1], CommunicationItem(typed));

  // This one failure settles both typed channels; the refresh ends without a second question to
  // 10.0.0.5.
  remote->answer(tl::make_unexpected(RemoteQueryError{QStringLiteral("Connection refused")}));
  ASSERT_TRUE(test::waitUntil([&] { return *finished; }));
  EXPECT_TRUE(remote->questions.empty());
  EXPECT_EQ(items()[1], CommunicationItem(typed));
  EXPECT_EQ(items()[3], CommunicationItem(typedAgain));
}

// The configuration changes while questions are open, so an answer cannot go by the position its
// channel had when the question was asked.
TEST_F(RemoteChannelsTest, AnswerReachesTheChannelWhereverItIsNowAndNotOneThatWasRemoved) {
  auto first = remoteChannel(QStringLiteral("First"), sourceVia(Manual{QStringLiteral("10.0.0.5"), 25000}, QStringLiteral("C1"), QStringLiteral("Stage")));
  auto second = remoteChannel(QStringLiteral("Second"), sourceVia(Manual{QStringLiteral("10.0.0.6"), 25000}, QStringLiteral("C2"), QStringLiteral("Foyer")));
  setItems({first, second});

  auto finished = refresh({});
  ASSERT_TRUE(waitForQuestions(1));
  // Meanwhile someone adds an item in front and renames the channel being asked about.
  auto added = remoteTestLocalChannel(QStringLiteral("New mic"));
  controller->modifyConfiguration([&](SessionConfiguration& c) {
    auto list = c.channels();
    // The renaming comes before the prepend, while position 0 is still First. Afterwards First
    // stands at 1 and Second at 2.
    list[0].channel()->name = QStringLiteral("First renamed");
    list.prepend(added);
    c.setChannels(list);
  });
  remote->answer(answer(QStringLiteral("M1"), QStringLiteral("Studio"), {shared(QStringLiteral("C1"), QStringLiteral("Main Stage"))}));

  ASSERT_TRUE(waitForQuestions(1));
  // The second channel goes away before its answer arrives.
  controller->modifyConfiguration([&](SessionConfiguration& c) {
    auto list = c.channels();
    list.removeIf([&](const CommunicationItem& item) { return item.id() == second.id; });
    c.setChannels(list);
  });
  // Taken after the removal, so the comparison below shows that the late answer neither alters
  // First nor brings Second back.
  const auto beforeSecondAnswer = items();
  remote->answer(answer(QStringLiteral("M5"), QStringLiteral("Elsewhere"), {shared(QStringLiteral("C2"), QStringLiteral("Lobby"))}));
  ASSERT_TRUE(test::waitUntil([&] { return *finished; }));

  EXPECT_EQ(items(), beforeSecondAnswer);
  ASSERT_EQ(items().size(), 2);
  EXPECT_EQ(items()[0].id(), added.id);
  EXPECT_EQ(items()[1].name(), QStringLiteral("First renamed"));
  EXPECT_EQ(sourceOf(items()[1]).channelName, QStringLiteral("Main Stage"));
  // The list of configurations must carry the same changes as the active one and not an older
  // copy.
  EXPECT_EQ(controller->configurations().first(), controller->configuration());
}

// ---------------------------------------------------------------- discovery

TEST_F(RemoteChannelsTest, DiscoveryIsFollowedOnlyWhileSharingIsEnabledOneListAtATime) {
  // A channel of M1 has to exist; without one a published list would raise no question, and the
  // checks on questions would show nothing.
  auto found = remoteChannel(QStringLiteral("Found"), sourceVia(Bonjour{QStringLiteral("M1Studio")}, {}, {}));
  setItems({found});
  EXPECT_EQ(remote->subscriptions, 0);
  EXPECT_FALSE(controller->isFollowingDiscovery());

  setSharing(true);
  EXPECT_EQ(sharing->discoverySwitches.back(), true);
  EXPECT_EQ(remote->subscriptions, 1);
  EXPECT_TRUE(controller->isFollowingDiscovery());

  // Another settings change while sharing stays on does not start a second follower.
  const auto switches = sharing->discoverySwitches.size();
  // Only the port differs from the settings before, so neither the subscription count nor the list
  // of discovery switches may grow.
  setSharing(true, 25001);
  EXPECT_EQ(remote->subscriptions, 1);
  EXPECT_EQ(sharing->discoverySwitches.size(), switches);

  remote->publish({service(QStringLiteral("M1"), QStringLiteral("Studio"))});
  ASSERT_TRUE(waitForQuestions(1));
  // Published while the first question is still open. It has to be held back and then raise a
  // question of its own once the first refresh is done.
  remote->publish({service(QStringLiteral("M1"), QStringLiteral("Studio"))});
  test::spinEventLoop(20ms);
  EXPECT_EQ(remote->questions.size(), 1u);  // the second list waits for the first refresh
  remote->answer(answer(QStringLiteral("M1"), QStringLiteral("Studio 2"), {}));
  ASSERT_TRUE(waitForQuestions(1));
  EXPECT_EQ(sourceOf(items()[0]).machineName, QStringLiteral("Studio 2"));
  // Ends the second refresh, so that the check for no questions at the end speaks only for the
  // list published after sharing is off.
  remote->answer(answer(QStringLiteral("M1"), QStringLiteral("Studio 2"), {}));

  setSharing(false);
  EXPECT_EQ(sharing->discoverySwitches.back(), false);
  EXPECT_EQ(remote->subscription, nullptr);
  EXPECT_FALSE(controller->isFollowingDiscovery());
  // With the subscription gone this list has no receiver; the wait that follows gives a stray
  // question time to show up.
  remote->publish({service(QStringLiteral("M1"), QStringLiteral("Studio"))});
  test::spinEventLoop(50ms);
  EXPECT_TRUE(remote->questions.empty());
}

// ---------------------------------------------------------------- group membership

struct RemoteGroupFixture {
  // The first member of the group. New members take its connection, machine and group password, as
  // the mirroring test checks field by field.
  CommunicationChannel templ;
  CommunicationChannel other;
  CommunicationChannel local;
  CommunicationChannel outside;
  CommunicationGroup group{QUuid::createUuid()};

  // The null ids only let the members be constructed. The body replaces each with a channel that
  // has a new id, and it must do so before the group takes those ids.
  RemoteGroupFixture() : templ(QUuid()), other(QUuid()), local(QUuid()), outside(QUuid()) {
    auto source = sourceVia(Bonjour{QStringLiteral("M1Studio")}, QStringLiteral("C1"), QStringLiteral("Stage"));
    source.channelPassword = QStringLiteral("channel-secret");
    source.groupID = QStringLiteral("G1");
    source.groupPassword = QStringLiteral("group-secret");
    templ = remoteChannel(QStringLiteral("Stage"), source);
    // The same source object is used again, so other differs from templ only in channel id and
    // name and shares the machine, the group id and the passwords.
    source.channelID = QStringLiteral("C2");
    source.channelName = QStringLiteral("Foyer");
    other = remoteChannel(QStringLiteral("Foyer"), source);
    local = remoteTestLocalChannel(QStringLiteral("Mic"));
    outside = remoteTestLocalChannel(QStringLiteral("Outside"));
    group.name = QStringLiteral("Remote group");
    group.channels = {templ.id, other.id, local.id};
  }
  // Built from the fields at each call, so a test must adjust the fixture before it passes this to
  // setItems(). The group stands last, which tests rely on when they read the last item.
  QList<CommunicationItem> items() const { return {outside, templ, other, local, group}; }
};

// The announced list replaces the network members: C1 is known and stays, C2 is absent and goes,
// C3 and C4 are new. Five items less one plus two makes six. The local member is no part of the
// announcement and stays too.
TEST_F(RemoteChannelsTest, MembershipUpdateMirrorsTheRemoteMembersFromTheTemplate) {
  RemoteGroupFixture f;
  setItems(f.items());

  controller->handleGroupMembershipUpdate(
      QStringLiteral("G1"), {shared(QStringLiteral("C1"), QStringLiteral("Stage")),
                             shared(QStringLiteral("C3"), QStringLiteral("Balcony"), QStringLiteral("de_DE")),
                             shared(QStringLiteral("C4"), QStringLiteral("Booth"))});

  // The foyer left; balcony and booth come in front of the group, the later one first.
  const auto& now = items();
  ASSERT_EQ(now.size(), 6);
  EXPECT_EQ(now[0].id(), f.outside.id);
  EXPECT_EQ(now[1].id(), f.templ.id);
  EXPECT_EQ(now[2].id(), f.local.id);
  EXPECT_EQ(now[3].name(), QStringLiteral("Booth"));
  EXPECT_EQ(now[4].name(), QStringLiteral("Balcony"));
  ASSERT_TRUE(now[5].isGroup());
  // The group lists the new members as announced, Balcony (4) before Booth (3), which is the
  // reverse of their order among the items.
  EXPECT_EQ(now[5].group()->channels, (QList<QUuid>{f.templ.id, f.local.id, now[4].id(), now[3].id()}));
  EXPECT_EQ(now[5].group()->name, QStringLiteral("Remote group"));

  // A new member gets the person image and a locale from its announced language. An empty
  // language, as for Booth, leaves the locale unset.
  const auto& balcony = *now[4].channel();
  EXPECT_EQ(balcony.image, ImageRepresentable::system(QStringLiteral("person")));
  EXPECT_EQ(balcony.speechLocale, LocaleIdentifier{QStringLiteral("de_DE")});
  EXPECT_FALSE(balcony.color.has_value());
  EXPECT_FALSE(balcony.typingEnabled);
  EXPECT_EQ(now[3].channel()->speechLocale, std::nullopt);
  const auto& source = sourceOf(now[4]);
  const auto& templSource = std::get<NetworkChannelSource>(f.templ.source);
  EXPECT_EQ(source.connection, templSource.connection);
  EXPECT_EQ(source.machineID, templSource.machineID);
  EXPECT_EQ(source.machineName, templSource.machineName);
  EXPECT_EQ(source.machinePassword, templSource.machinePassword);
  EXPECT_EQ(source.channelID, QStringLiteral("C3"));
  EXPECT_EQ(source.channelName, QStringLiteral("Balcony"));
  // The channel password belongs to the template's own channel and must not pass to another one.
  // The group password does pass, because the new member is in the same group.
  EXPECT_TRUE(source.channelPassword.isEmpty());
  EXPECT_EQ(source.groupID, QStringLiteral("G1"));
  EXPECT_EQ(source.groupPassword, templSource.groupPassword);
  EXPECT_EQ(controller->configurations().first(), controller->configuration());
}

// A peer's list is outside input: a channel named twice becomes one member, and a language
// that is not a locale identifier gives the member no locale.
TEST_F(RemoteChannelsTest, MembershipUpdateTakesRepeatedIdsOnceAndOnlyWellFormedLanguages) {
  RemoteGroupFixture f;
  setItems(f.items());

  // The first entry for an id counts: C3 keeps Balcony and de_DE against the later name and fr_FR,
  // and C4 keeps its first name, markup characters included, though a plainer one follows.
  controller->handleGroupMembershipUpdate(
      QStringLiteral("G1"), {shared(QStringLiteral("C1"), QStringLiteral("Stage")),
                             shared(QStringLiteral("C3"), QStringLiteral("Balcony"), QStringLiteral("de_DE")),
                             shared(QStringLiteral("C3"), QStringLiteral("Balcony again"), QStringLiteral("fr_FR")),
                             shared(QStringLiteral("C4"), QStringLiteral("<b>Booth</b>"), QStringLiteral("../../x y")),
                             shared(QStringLiteral("C4"), QStringLiteral("Booth"))});

  const auto& now = items();
  ASSERT_EQ(now.size(), 6);
  EXPECT_EQ(now[3].name(), QStringLiteral("<b>Booth</b>"));
  EXPECT_EQ(now[3].channel()->speechLocale, std::nullopt);
  EXPECT_EQ(now[4].name(), QStringLiteral("Balcony"));
  EXPECT_EQ(now[4].channel()->speechLocale, LocaleIdentifier{QStringLiteral("de_DE")});
  ASSERT_TRUE(now[5].isGroup());
  // Stage, the local microphone, C3 and C4. The foyer left because C2 was not announced.
  EXPECT_EQ(now[5].group()->channels.size(), 4);
}

// New members show their machine in the sidebar even when the first member (subscribed
// before the machine's name was known) lacks it.
TEST_F(RemoteChannelsTest, NewMembersTakeTheMachineAnyMemberKnows) {
  RemoteGroupFixture f;
  // Only the first member loses its machine. The foyer still holds M1 and Studio, and the new
  // member has to get them from there.
  auto& templSource = std::get<NetworkChannelSource>(f.templ.source);
  templSource.machineID.clear();
  templSource.machineName.clear();
  setItems(f.items());

  controller->handleGroupMembershipUpdate(QStringLiteral("G1"), {shared(QStringLiteral("C1"), QStringLiteral("Stage")),
                                                                 shared(QStringLiteral("C2"), QStringLiteral("Foyer")),
                                                                 shared(QStringLiteral("C3"), QStringLiteral("Typed"))});
  const auto& now = items();
  ASSERT_EQ(now.size(), 6);
  ASSERT_EQ(now[4].name(), QStringLiteral("Typed"));
  EXPECT_EQ(sourceOf(now[4]).machineName, QStringLiteral("Studio"));
  EXPECT_EQ(sourceOf(now[4]).machineID, QStringLiteral("M1"));
}

// Members that would take a nearly full configuration beyond what it may hold change nothing.
TEST_F(RemoteChannelsTest, MembershipUpdateBeyondTheItemLimitIsRefusedWhole) {
  RemoteGroupFixture f;
  auto filled = f.items();
  // Stops one item short of the limit. Both network members are announced again below, so none
  // leaves to make room: two new ones would give the limit plus one, a single one gives exactly
  // the limit.
  while (filled.size() < ConfigurationLimits::kMaximumItems - 1) {
    filled.prepend(remoteTestLocalChannel(QStringLiteral("Filler")));
  }
  setItems(filled);
  const auto before = items();
  const QList<RemoteChannelInfo> kept = {shared(QStringLiteral("C1"), QStringLiteral("Stage")),
                                         shared(QStringLiteral("C2"), QStringLiteral("Foyer"))};
  controller->handleGroupMembershipUpdate(
      QStringLiteral("G1"), kept + QList{shared(QStringLiteral("N1"), QStringLiteral("One")),
                                         shared(QStringLiteral("N2"), QStringLiteral("Two"))});
  EXPECT_EQ(items(), before);

  // One new member fills the configuration exactly.
  controller->handleGroupMembershipUpdate(QStringLiteral("G1"),
                                          kept + QList{shared(QStringLiteral("N1"), QStringLiteral("One"))});
  EXPECT_EQ(items().size(), ConfigurationLimits::kMaximumItems);
}

// A peer announcing more members than a sharing machine serves gets that many, in its order,
// and the group a note saying the rest were left out; a later list that fits takes the note away.
TEST_F(RemoteChannelsTest, MembersBeyondWhatAPublisherServesAreLeftOutWithANoteAndALogLine) {
  // Keeps the last 50 log lines in memory so that the refusal can be read back. It is taken off
  // the logger again before the checks.
  auto lines = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(50);
  auto logger = Logging::logger("Data Controller");
  logger->sinks().push_back(lines);
  RemoteGroupFixture f;
  setItems(f.items());
  // The handler may be set only some time after the items, so it is awaited before the thread
  // takes a copy of it.
  ASSERT_TRUE(test::waitUntil([&] { return harness.managers->groupHandler != nullptr; }));
  QSignalSpy notes(controller.get(), &DataController::groupNotesChanged);

  QList<RemoteChannelInfo> announced;
  for (int i = 1; i <= 150; ++i) announced.append(shared(QStringLiteral("C%1").arg(i), QStringLiteral("Seat %1").arg(i)));
  // The list now begins C1, C2, C3, C2, C4: 151 entries for 150 different channels. Both the limit
  // and the note have to go by the 150.
  announced.insert(3, announced[1]);  // a repeated id takes no place
  std::thread reporter([handler = harness.managers->groupHandler, announced] { handler(QStringLiteral("G1"), announced); });
  reporter.join();
  ASSERT_TRUE(test::waitUntil([&] { return notes.count() == 1; }));
  auto& sinks = logger->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), lines), sinks.end());

  const auto& now = items();
  const auto& group = *now.last().group();
  // Collects the remote ids in the group's own order. The local microphone is left out, as it
  // takes none of the places for network members.
  QStringList remoteIDs;
  for (const auto& id : group.channels) {
    const auto index = std::find_if(now.cbegin(), now.cend(), [&](const auto& item) { return item.id() == id; });
    ASSERT_NE(index, now.cend());
    if (const auto* channel = index->channel(); std::holds_alternative<NetworkChannelSource>(channel->source)) {
      remoteIDs.append(sourceOf(*index).channelID);
    }
  }
  // C1 to C100 fill the 100 places. If the repeated C2 took one of them, C99 would be the last to
  // fit.
  ASSERT_EQ(remoteIDs.size(), PublisherCapacity::kMaxSubscribers);
  EXPECT_TRUE(remoteIDs.contains(QStringLiteral("C100")));
  EXPECT_FALSE(remoteIDs.contains(QStringLiteral("C101")));
  const QString note = controller->groupNote(f.group.id);
  EXPECT_TRUE(note.startsWith(QStringLiteral("Only 100 of the 150 channels"))) << note.toStdString();
  bool sawRefusal = false;
  for (const auto& line : lines->last_formatted()) {
    // 150 channels less the 100 taken leaves the 50 that the line has to name.
    sawRefusal = sawRefusal || (line.find("Group membership update for remote group G1 refused") != std::string::npos &&
                                line.find("50 members") != std::string::npos);
  }
  EXPECT_TRUE(sawRefusal);

  // The first 20 entries still hold C2 twice, so they name 19 channels, C1 to C19.
  announced.resize(20);
  controller->handleGroupMembershipUpdate(QStringLiteral("G1"), announced);
  EXPECT_EQ(notes.count(), 2);
  EXPECT_TRUE(controller->groupNote(f.group.id).isEmpty());
  EXPECT_EQ(items().last().group()->channels.size(), 20);  // 19 network members and the local one
}

// A peer sends its whole list again at each change it sees; the same list again, in another
// order or with members beyond what it serves, changes and writes nothing.
TEST_F(RemoteChannelsTest, AMembershipUpdateThatChangesNoMemberWritesNothing) {
  RemoteGroupFixture f;
  setItems(f.items());
  QList<RemoteChannelInfo> announced;
  // 120 members are 20 more than fit, so the first update leaves C1 to C100 in the group, together
  // with a note.
  for (int i = 1; i <= 120; ++i) announced.append(shared(QStringLiteral("C%1").arg(i), QStringLiteral("Seat %1").arg(i)));
  controller->handleGroupMembershipUpdate(QStringLiteral("G1"), announced);
  const auto before = items();
  const QString note = controller->groupNote(f.group.id);
  ASSERT_FALSE(note.isEmpty());
  test::spinEventLoop(300ms);  // let the save of the update happen
  QSignalSpy changes(controller.get(), &DataController::configurationChanged);
  QSignalSpy notes(controller.get(), &DataController::groupNotesChanged);

  controller->handleGroupMembershipUpdate(QStringLiteral("G1"), announced);
  // The first 100 in reverse are exactly the members already there. A list of 100 fits, so this
  // update removes the note, while the repeated one before it left the note as it was: one signal
  // for the two calls.
  auto reordered = announced.mid(0, 100);
  std::reverse(reordered.begin(), reordered.end());
  controller->handleGroupMembershipUpdate(QStringLiteral("G1"), reordered);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(items(), before);
  EXPECT_FALSE(controller->isSavePending());
  // The note follows what the peer offers, though the members stay.
  EXPECT_EQ(notes.count(), 1);
  EXPECT_TRUE(controller->groupNote(f.group.id).isEmpty());
}

// An empty list is a valid announcement that no network member is left. Five items less two makes
// three, and the group itself stays with its local member.
TEST_F(RemoteChannelsTest, EmptyMemberListRemovesEveryNetworkMemberButKeepsLocalOnes) {
  RemoteGroupFixture f;
  setItems(f.items());

  controller->handleGroupMembershipUpdate(QStringLiteral("G1"), {});

  const auto& now = items();
  ASSERT_EQ(now.size(), 3);
  EXPECT_EQ(now[0].id(), f.outside.id);
  EXPECT_EQ(now[1].id(), f.local.id);
  ASSERT_TRUE(now[2].isGroup());
  EXPECT_EQ(now[2].group()->channels, QList<QUuid>{f.local.id});
}

TEST_F(RemoteChannelsTest, UpdatesForGroupsThatAreNotSubscribedChangeNothing) {
  struct Case {
    const char* name;
    QString groupID;
    std::function<void(RemoteGroupFixture&)> arrange;
  };
  // In the second case the first id belongs to no item and is passed over, so the local microphone
  // is the first existing member. The network members behind it do not make the group a remote
  // one.
  const std::vector<Case> cases = {
      {"another remote group", QStringLiteral("G2"), [](RemoteGroupFixture&) {}},
      {"first existing member is local", QStringLiteral("G1"),
       [](RemoteGroupFixture& f) { f.group.channels = {QUuid::createUuid(), f.local.id, f.templ.id, f.other.id}; }},
      {"no member exists", QStringLiteral("G1"), [](RemoteGroupFixture& f) { f.group.channels.clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteGroupFixture f;
    c.arrange(f);
    setItems(f.items());
    const auto before = items();
    // Only the first case leaves the group as remote group G1 and sends the update to G2. In the
    // other two the update names G1, but the group no longer counts as that remote group.
    EXPECT_EQ(GroupMembershipUpdate::isRemoteGroup(controller->configuration(), before.last(), QStringLiteral("G1")),
              c.groupID != QStringLiteral("G1"));
    controller->handleGroupMembershipUpdate(c.groupID, {shared(QStringLiteral("C5"), QStringLiteral("New"))});
    EXPECT_EQ(items(), before);
  }
}

// C1 and C2 are members already and only C6 is new, so five items become six, with Gallery at 4,
// directly in front of the group.
TEST_F(RemoteChannelsTest, MembershipReportedOffTheMainThreadReachesTheConfiguration) {
  RemoteGroupFixture f;
  setItems(f.items());
  ASSERT_TRUE(test::waitUntil([&] { return harness.managers->groupHandler != nullptr; }));

  std::thread reporter([handler = harness.managers->groupHandler] {
    handler(QStringLiteral("G1"), {shared(QStringLiteral("C1"), QStringLiteral("Stage")),
                                   shared(QStringLiteral("C2"), QStringLiteral("Foyer")),
                                   shared(QStringLiteral("C6"), QStringLiteral("Gallery"))});
  });
  // The join shows only that the handler has returned. The change to the configuration is awaited
  // separately, as it may still be on its way to the main thread.
  reporter.join();
  ASSERT_TRUE(test::waitUntil([&] { return items().size() == 6; }));
  EXPECT_EQ(items()[4].name(), QStringLiteral("Gallery"));
  EXPECT_EQ(harness.managers->networkManagersMade, 1);
}

TEST_F(RemoteChannelsTest, LogsKeepSecretsOutAndRemoteTextOnOneLine) {
  auto lines = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(500);
  // The ring buffer sits behind the sanitizing sink and so receives the text as that sink passes
  // it on. Attached to the logger directly, it would get the lines unprocessed.
  auto safe = std::make_shared<LogSanitizingSink>();
  safe->add_sink(lines);
  auto logger = Logging::logger("Data Controller");
  logger->sinks().push_back(safe);
  const auto previousLevel = logger->level();
  logger->set_level(spdlog::level::debug);

  RemoteGroupFixture f;
  auto manual = remoteChannel(QStringLiteral("Typed"), sourceVia(Manual{QStringLiteral("10.0.0.5"), 25000}, {}, {}));
  auto items = f.items();
  // Stands in front so that the typed machine is asked first; its answer carries the name with the
  // line break.
  items.prepend(manual);
  setItems(items);
  auto finished = refresh({service(QStringLiteral("M1"), QStringLiteral("Studio"))});
  ASSERT_TRUE(waitForQuestions(1));
  remote->answer(answer(QStringLiteral("M1"), QStringLiteral("Evil\nINFO forged"), {}));
  // The group's two network members: their machine is asked once for both.
  ASSERT_TRUE(waitForQuestions(1));
  remote->answer(answer(QStringLiteral("M1"), QStringLiteral("Studio"), {}));
  ASSERT_TRUE(test::waitUntil([&] { return *finished; }));
  // Announces only C7, so Stage and Foyer leave and a new member joins while the log is being
  // captured.
  controller->handleGroupMembershipUpdate(QStringLiteral("G1"), {shared(QStringLiteral("C7"), QStringLiteral("New"))});

  // Sink and level are put back before the checks. The logger is looked up by name, and another
  // test here uses the same one.
  auto& sinks = logger->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), safe), sinks.end());
  logger->set_level(previousLevel);

  const auto logged = lines->last_formatted();
  bool sawName = false;
  for (const auto& line : logged) {
    for (const char* secret : {"machine-secret", "channel-secret", "group-secret"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // The raw string holds a backslash followed by the letter n: the line break in the machine's
    // name must come out as these two characters, so that the rest cannot pass for a log line of
    // its own.
    if (line.find("Updated machine name") != std::string::npos && line.find(R"(Evil\nINFO forged)") != std::string::npos) {
      sawName = true;
    }
  }
  EXPECT_TRUE(sawName);
}

// ---------------------------------------------------------------- manual retry

TEST_F(RemoteChannelsTest, RetryOfAChannelTheManagerDoesNotRunFailsClearly) {
  auto running = remoteChannel(QStringLiteral("Running"), sourceVia(Manual{QStringLiteral("10.0.0.5"), 25000}, {}, {}));
  setItems({running});
  // The fake managers treat a channel as running when its id is in this set. The first retry uses
  // such an id, the second a new id that no item has.
  harness.managers->runningNetworkChannels.insert(running.id);
  const auto before = controller->configuration();

  struct Case {
    QUuid id;
    bool succeeds;
  };
  for (const auto& c : {Case{running.id, true}, Case{QUuid::createUuid(), false}}) {
    std::optional<tl::expected<void, NetworkChannelError>> result;
    // The result comes through a callback and is awaited. It is declared anew for each case, so
    // that the outcome of the case before cannot end the wait.
    controller->retryNetworkChannel(c.id, [&](tl::expected<void, NetworkChannelError> r) { result = r; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    // Both ids reach the managers, the unknown one too; the controller passes their verdict on
    // instead of deciding by itself.
    EXPECT_EQ(harness.managers->retries.back(), c.id);
    EXPECT_EQ(result->has_value(), c.succeeds);
    if (!c.succeeds) {
      EXPECT_EQ(description(result->error()), QStringLiteral("Channel not found"));
    }
  }
  // A retry concerns the running channel and leaves the stored configuration as it was, whether it
  // succeeds or not.
  EXPECT_EQ(controller->configuration(), before);
}

}  // namespace
}  // namespace quorvel
