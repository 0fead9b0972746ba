/*
 * Tests the channel and group sheets, and the one-shot lookup behind them, against real servers on
 * loopback. A fixture starts a password-protected server on a strand; the tests drive the widgets
 * as a person would, spin the event loop until an answer is back, and then read the widgets, the
 * bound source or the stored configuration. Calls on the broadcast servers go through their
 * strand. The last tests leave the servers aside and check how a published discovery list reaches
 * the source object the views read.
 */
#include <optional>

#include "NetworkBroadcast/SharingMessages.h"
#include "NetworkBroadcast/SharingTestSupport.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"
#include "UI/Channels/BonjourServicesSource.h"
#include "UI/Channels/NetworkChannelSourceOptionsView.h"
#include "UI/Channels/NetworkGroupSubscriptionView.h"
#include "UI/Channels/SharingCallsLookup.h"
#include "UI/Helpers/ElidedLabel.h"
#include "UI/Helpers/SensitiveTextField.h"
#include "UI/Channels/ChannelViewsTestSupport.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QUuid>

#include <gmock/gmock.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::ChannelViewsFixture;
using test::comboTexts;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A machine on loopback that refuses the channel question in words of its own.
class RefusingPeer final : public sharing::TranscriptBroadcast::Service {
 public:
  // Port 0 lets the system pick a free port, which BuildAndStart writes into port_. Until then
  // port_ keeps its initial 0, so the test checks that port() is above 0 before using it.
  explicit RefusingPeer(std::string reason) : reason_(std::move(reason)) {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterService(this);
    server_ = builder.BuildAndStart();
  }
  // Shutdown blocks until running calls end; those still open at the five-second deadline are
  // cancelled, so a hanging call cannot hold up the test for ever.
  ~RefusingPeer() override { server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5)); }
  int port() const { return port_; }

  // The response stays unfilled: the caller gets only the status code, with reason_ as its
  // message.
  grpc::Status GetAvailableChannels(grpc::ServerContext*, const sharing::DiscoveryRequest*,
                                    sharing::DiscoveryResponse*) override {
    return {grpc::StatusCode::FAILED_PRECONDITION, reason_};
  }

 private:
  std::string reason_;
  int port_ = 0;
  std::unique_ptr<grpc::Server> server_;
};

// The sheets against a real sharing server on loopback, through the real one-shot calls.
class RealSharingTest : public ::testing::Test {
 protected:
  // The runtime comes first because members are destroyed in reverse order: the lookup and the
  // strand, both made from it, are gone before it is.
  ActorRuntime runtime{2};
  ActorRuntime::Strand strand = runtime.makeStrand();
  std::shared_ptr<TranscriptBroadcastServer> server;
  int port = 0;
  ChannelViewsFixture f;
  std::unique_ptr<SharingCallsLookup> lookup = std::make_unique<SharingCallsLookup>(runtime);

  // The group lists "locked" before "open" while the channels are given the other way round.
  // Machine, group and locked channel each have a password of their own; "open" has none.
  void SetUp() override {
    port = test::startLoopbackSharingServer(strand, server,
                                            {{"open", "Open Channel", "en_US", std::nullopt},
                                             {"locked", "Locked Channel", "de_DE", std::string("channel-pw")}},
                                            {{"G1", "Team", {"locked", "open"}, "#FF0000", std::string("group-pw")}},
                                            "machine-pw");
    ASSERT_GT(port, 0);
  }

  void TearDown() override { test::stopLoopbackSharingServer(strand, server); }

  // Connects the sheet to a machine on loopback by address, as a person types it; whether the
  // machine answered.
  static bool connectByHand(NetworkGroupSubscriptionView& sheet, int machinePort) {
    // A programmatic setCurrentIndex does not emit activated, which Qt keeps for a choice by the
    // user, so the signal is sent by hand. The same goes for setText and editingFinished on the
    // port field.
    const int manual = sheet.machinePicker()->findText(QStringLiteral("Manual Connection"));
    sheet.machinePicker()->setCurrentIndex(manual);
    emit sheet.machinePicker()->activated(manual);
    QTest::keyClicks(sheet.hostField(), QStringLiteral("127.0.0.1"));
    sheet.portField()->setText(QString::number(machinePort));
    emit sheet.portField()->editingFinished();
    sheet.connectButton()->click();
    // The end of loading says that the attempt is over, not that it went well, so the first test
    // also checks errorMessage.
    return test::waitUntil([&] { return !sheet.model()->isLoading(); });
  }
};

TEST_F(RealSharingTest, SubscribingToAGroupChecksItsPasswordsWithTheMachine) {
  NetworkGroupSubscriptionView sheet(std::nullopt, f.data.get(), &f.discovery, lookup.get());
  sheet.show();
  ASSERT_TRUE(connectByHand(sheet, port));
  ASSERT_FALSE(sheet.model()->errorMessage().has_value()) << sheet.model()->errorMessage()->toStdString();
  // The only group is chosen by itself.
  EXPECT_EQ(sheet.groupPicker()->currentText(), QStringLiteral("Team (2 channels)"));
  EXPECT_TRUE(sheet.machinePasswordSection()->isVisibleTo(&sheet));
  EXPECT_FALSE(sheet.confirmButton()->isEnabled());

  QTest::keyClicks(sheet.machinePasswordField()->lineEdit(), QStringLiteral("machine-pw"));
  QTest::keyClicks(sheet.groupPasswordField()->lineEdit(), QStringLiteral("wrong"));
  // The verdicts arrive after a round trip to the machine, hence the wait. The two passwords are
  // judged separately: the machine's is right, the group's is wrong, and one wrong password keeps
  // the button disabled.
  ASSERT_TRUE(test::waitUntil([&] { return sheet.model()->groupPasswordValid().has_value(); }));
  EXPECT_EQ(sheet.model()->machinePasswordValid(), true);
  EXPECT_EQ(sheet.model()->groupPasswordValid(), false);
  EXPECT_FALSE(sheet.confirmButton()->isEnabled());

  sheet.groupPasswordField()->lineEdit()->clear();
  QTest::keyClicks(sheet.groupPasswordField()->lineEdit(), QStringLiteral("group-pw"));
  // Waiting for true and not for just any verdict matters here: the false left over from "wrong"
  // would end a has_value wait too early.
  ASSERT_TRUE(test::waitUntil([&] { return sheet.model()->groupPasswordValid() == true; }));
  ASSERT_TRUE(sheet.confirmButton()->isEnabled());
  sheet.confirmButton()->click();
  const auto channels = f.data->configuration().communicationChannels();
  ASSERT_EQ(channels.size(), 2);
  EXPECT_EQ(channels[0].name, QStringLiteral("Locked Channel"));
  EXPECT_EQ(channels[1].name, QStringLiteral("Open Channel"));
  EXPECT_EQ(f.data->configuration().communicationGroups().at(0).name, QStringLiteral("Team"));
}

// A machine whose own, channel and group names hold line breaks, terminal codes and marks that
// reverse text: each shows on one line as sent, those characters marked, and is stored so.
TEST_F(RealSharingTest, APeersNamesShowAndAreStoredWithoutControlsOrReversals) {
  const std::string hostile = "A\nB\x1b[31mC\u202ED";
  const QString shown = QStringLiteral("A B\uFFFD[31mC\uFFFDD");
  std::shared_ptr<TranscriptBroadcastServer> peer;
  // The setup runs on the strand as one job. Port 0 asks for a free port, start hands back the one
  // taken, and a failed start turns into -1, which the check after the job catches.
  const int peerPort = test::onStrand(strand, [&] {
    TranscriptBroadcastServer::Configuration configuration;
    configuration.port = 0;
    configuration.host = "127.0.0.1";
    configuration.machineID = "M2";
    configuration.machineName = "machine " + hostile;
    peer = TranscriptBroadcastServer::create(strand, configuration);
    peer->setChannels({{"one", "channel " + hostile, "en_US", std::nullopt}, {"two", "Plain", "en_US", std::nullopt}});
    peer->setGroups({{"G2", "group " + hostile, {"one", "two"}, "#00FF00", std::nullopt}});
    auto started = peer->start();
    return started ? *started : -1;
  });
  ASSERT_GT(peerPort, 0);
  f.setSharing(true);

  NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"),
                                                                     static_cast<std::uint16_t>(peerPort)});
  source.channelID = QStringLiteral("one");
  {
    // The binding reads and writes the local source by reference, so what the view stores can be
    // read from there directly. The block ends the view's life before the sheet opens on the same
    // machine.
    NetworkChannelSourceOptionsView view(
        Binding<NetworkChannelSource>([&] { return source; }, [&](const NetworkChannelSource& v) { source = v; }),
        f.data.get(), &f.discovery, lookup.get());
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return !view.availableChannels().isEmpty(); }));
    EXPECT_EQ(comboTexts(view.channelPicker()), (QStringList{QStringLiteral("channel ") + shown, QStringLiteral("Plain")}));
    EXPECT_EQ(source.machineName, QStringLiteral("machine ") + shown);
    EXPECT_EQ(source.channelName, QStringLiteral("channel ") + shown);
  }

  NetworkGroupSubscriptionView sheet(std::nullopt, f.data.get(), &f.discovery, lookup.get());
  sheet.show();
  ASSERT_TRUE(connectByHand(sheet, peerPort));
  EXPECT_EQ(sheet.groupPicker()->currentText(), QStringLiteral("group ") + shown + QStringLiteral(" (2 channels)"));
  // No password is set on this machine, its channels or its group, so nothing has to be typed
  // before the button comes on.
  ASSERT_TRUE(test::waitUntil([&] { return sheet.confirmButton()->isEnabled(); }));
  sheet.confirmButton()->click();
  EXPECT_EQ(f.data->configuration().communicationGroups().at(0).name, QStringLiteral("group ") + shown);
  EXPECT_EQ(f.data->configuration().communicationChannels().at(0).name, QStringLiteral("channel ") + shown);
  // TearDown knows only the fixture's server, so this second one is stopped and released here, on
  // the strand it was created on.
  test::onStrand(strand, [&] { peer->stop(); peer.reset(); });
}

// By address, and by the ".local" name a person types for a machine on the local network.
TEST_F(RealSharingTest, ANetworkSourceListsTheMachinesChannelsAndChecksTheChannelPassword) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  f.setSharing(true);
  for (const QString& host : {QStringLiteral("127.0.0.1"), test::avahiHostName()}) {
    SCOPED_TRACE(host.toStdString());
    NetworkChannelSource source(NetworkChannelSource::ManualConnection{host, static_cast<std::uint16_t>(port)});
    // The machine password is stored beforehand and only the channel password is typed, yet a
    // verdict is expected on both.
    source.machinePassword = QStringLiteral("machine-pw");
    source.channelID = QStringLiteral("locked");
    NetworkChannelSourceOptionsView view(
        Binding<NetworkChannelSource>([&] { return source; }, [&](const NetworkChannelSource& v) { source = v; }),
        f.data.get(), &f.discovery, lookup.get());
    view.show();
    ASSERT_TRUE(test::waitUntil([&] { return !view.availableChannels().isEmpty(); }));
    // The server was given "open" first, so the picker's rows do not follow the order in which the
    // channels were set.
    EXPECT_EQ(comboTexts(view.channelPicker()),
              (QStringList{QStringLiteral("Locked Channel"), QStringLiteral("Open Channel")}));
    EXPECT_EQ(source.machineName, QStringLiteral("Studio"));
    EXPECT_EQ(source.channelName, QStringLiteral("Locked Channel"));
    QTest::keyClicks(view.channelPasswordField()->lineEdit(), QStringLiteral("channel-pw"));
    ASSERT_TRUE(test::waitUntil([&] { return view.channelPasswordValid().has_value(); }));
    EXPECT_EQ(view.machinePasswordValid(), true);
    EXPECT_EQ(view.channelPasswordValid(), true);
  }
}

// A ".local" name nobody answers for: the sheet says so instead of waiting on a connection.
TEST_F(RealSharingTest, AnUnknownLocalNameFailsWithTheName) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  const QString nobody = QStringLiteral("nobody-%1.local").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
  // Two layers: the optional tells whether the callback has run, the expected inside it whether an
  // answer or an error text came. The callback writes this local by reference, so the test waits
  // for it before going on.
  std::optional<tl::expected<SharingDiscoveryAnswer, QString>> result;
  lookup->getAvailableChannels(nobody, static_cast<std::uint16_t>(port), [&](auto answer) { result = answer; });
  ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
  ASSERT_FALSE(result->has_value());
  EXPECT_EQ(result->error(), QStringLiteral("Unable to resolve connection: No address found for %1").arg(nobody));
}

// What the channel section of a network source shows when the machine's list cannot be had,
// and when it is had but empty; a failure stores nothing.
TEST_F(RealSharingTest, TheChannelSectionSaysWhyAMachinesListIsEmpty) {
  QUORVEL_REQUIRE_SERVICE("QUORVEL_TEST_AVAHI", "avahi-daemon");
  f.setSharing(true);
  // The fixture's server starts with two channels. Emptying it sets up the last case, an answer
  // without entries; the unknown-name case merely borrows its port number.
  test::onStrand(strand, [&] { server->setChannels({}); });
  const QString nobody = QStringLiteral("nobody-%1.local").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
  // The expected line in the table follows from this text: the line break turns into a space, both
  // escape characters, the U+202E and the final bell into U+FFFD, and the rest, such as "[2K", is
  // kept as plain text.
  RefusingPeer peer("Sharing paused\n\x1b[2K\x1b[31mby the operator\u202Eevil\x07");
  ASSERT_GT(peer.port(), 0);
  const std::string failed = "Failed to refresh channels: ";
  // A plain string given for line becomes an equality matcher, so the whole text has to agree,
  // prefix included.
  struct Case {
    const char* what;
    QString host;
    int port;
    bool answered;  // the machine answered with its (empty) list
    ::testing::Matcher<std::string> line;
  };
  const Case cases[] = {
      {"nothing listens on the port", QStringLiteral("127.0.0.1"), test::freePort(), false,
       failed + "Connection refused"},
      {"an unknown .local name", nobody, port, false,
       failed + "Unable to resolve connection: No address found for " + nobody.toStdString()},
      {"a peer refusing in words with control characters", QStringLiteral("127.0.0.1"), peer.port(), false,
       failed + "Sharing paused \uFFFD[2K\uFFFD[31mby the operator\uFFFDevil\uFFFD"},
      {"a machine that shares nothing", QStringLiteral("127.0.0.1"), port, true, "The machine shares no channels."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NetworkChannelSource source(NetworkChannelSource::ManualConnection{c.host, static_cast<std::uint16_t>(c.port)});
    // Recognisable old values: a failed refresh that wrote over one of them would make source
    // differ from the copy in stored.
    source.machineID = QStringLiteral("OLD");
    source.machineName = QStringLiteral("Old Name");
    source.channelID = QStringLiteral("locked");
    source.channelName = QStringLiteral("Locked Channel");
    source.machinePassword = QStringLiteral("machine-pw");
    const NetworkChannelSource stored = source;
    NetworkChannelSourceOptionsView view(
        Binding<NetworkChannelSource>([&] { return source; }, [&](const NetworkChannelSource& v) { source = v; }),
        f.data.get(), &f.discovery, lookup.get());
    view.show();
    const ElidedLabel* line = view.channelListStatus();
    EXPECT_EQ(line->fullText(), QStringLiteral("Refreshing channels\u2026"));
    ASSERT_TRUE(test::waitUntil([&] { return !view.isRefreshingChannels(); }));
    EXPECT_TRUE(line->isVisibleTo(&view));
    EXPECT_THAT(line->fullText().toStdString(), c.line);
    EXPECT_TRUE(view.noChannelsLabel()->isVisibleTo(&view));
    // An empty list is still an answer, so the machine's name changes from "Old Name" to "Studio".
    // The rest of the loop is about failures, so this case stops here.
    if (c.answered) {
      EXPECT_EQ(source.machineName, QStringLiteral("Studio"));
      continue;
    }
    EXPECT_EQ(source, stored);
    // In a narrow sheet the reason is cut with "…" and its whole text is in the tooltip.
    view.resize(view.minimumSizeHint().width(), view.height());
    // The resize reaches the label through layout events; without handling them the width and the
    // cut text read next could still be the old ones.
    QCoreApplication::processEvents();
    EXPECT_TRUE(line->isElided()) << line->width() << " px";
    EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
    EXPECT_EQ(line->toolTip(), line->fullText());
  }
}

TEST_F(RealSharingTest, AnUnreachableMachineFailsWithItsReason) {
  std::optional<tl::expected<SharingDiscoveryAnswer, QString>> result;
  // Port 1 on loopback is expected to have no listener. The wording of the reason is left open; it
  // only has to be non-empty.
  lookup->getAvailableChannels(QStringLiteral("127.0.0.1"), 1, [&](auto answer) { result = answer; });
  EXPECT_FALSE(result.has_value());  // never inside the call
  ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(result->has_value());
  EXPECT_FALSE(result->error().isEmpty());
}

}  // namespace
}  // namespace quorvel


namespace quorvel {
namespace {

// The discovered machines reach the views on the main thread as discovery publishes them.
TEST(BonjourServicesSourceTest, FollowsTheDiscoveryServiceUntilGone) {
  ActorRuntime runtime{2};
  auto discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL"), QStringLiteral("_chviews-test._tcp"));
  // The service's id joins machine ID and name, as "ID2" and "Desk" give "ID2Desk" further down.
  const auto a = BonjourDiscovery::makeService(QStringLiteral("Booth"), QStringLiteral("ID1"), {}, QStringLiteral("10.0.0.1"), 25000);
  test::onStrand(discovery->strand(), [&] { discovery->serviceAdded(a); });
  auto source = std::make_unique<BonjourServicesSource>(discovery);
  EXPECT_EQ(source->services(), (QList<DiscoveredService>{a}));  // the current list at once
  int changes = 0;
  QObject::connect(source.get(), &DiscoveredServicesSource::servicesChanged, [&] { ++changes; });
  const auto b = BonjourDiscovery::makeService(QStringLiteral("Desk"), QStringLiteral("ID2"), {}, QStringLiteral("10.0.0.2"), 25000);
  test::onStrand(discovery->strand(), [&] { discovery->serviceAdded(b); });
  ASSERT_TRUE(test::waitUntil([&] { return source->services().size() == 2; }));
  // Counting began when "Booth" was already in the list, so one signal is due, for the list that
  // gained "Desk".
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(source->services().last().id(), QStringLiteral("ID2Desk"));
  // The source goes before the last change is made. Spinning the loop for 700 ms then gives a late
  // publication time to arrive, so one aimed at the destroyed object would show up within this
  // test.
  source.reset();
  // A list published after the source is gone reaches nobody.
  test::onStrand(discovery->strand(), [&] { discovery->serviceRemoved(a.id()); });
  test::spinEventLoop(std::chrono::milliseconds(700));
}

// Until discovery publishes its first list a missing machine may just not be found yet; the
// first list counts, also an empty one.
TEST(BonjourServicesSourceTest, HasAnsweredOnceDiscoveryPublishedAList) {
  ActorRuntime runtime{2};
  auto discovery = BonjourDiscovery::create(runtime, QStringLiteral("LOCAL"), QStringLiteral("_chviews-test._tcp"));
  BonjourServicesSource source(discovery);
  EXPECT_FALSE(source.hasAnswered());
  const auto a = BonjourDiscovery::makeService(QStringLiteral("Booth"), QStringLiteral("ID1"), {}, QStringLiteral("10.0.0.1"), 25000);
  // Adding and removing in one job ends in an empty list with no other strand work in between.
  // Discovery thus has something to publish while services stays empty, which tells "answered with
  // nothing" from "not answered yet".
  test::onStrand(discovery->strand(), [&] {
    discovery->serviceAdded(a);
    discovery->serviceRemoved(a.id());
  });
  ASSERT_TRUE(test::waitUntil([&] { return source.hasAnswered(); }));
  EXPECT_TRUE(source.services().isEmpty());
}

}  // namespace
}  // namespace quorvel
