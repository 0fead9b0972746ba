/*
 * Checks that a subscription survives its machine being renamed after a name collision. The
 * fixture starts two servers that both call themselves "Studio" and prepares a discovery list in
 * which the subscribed one appears as "Studio #2", while the stored source still carries the old
 * name and connection. Each test shows its view first and publishes the list afterwards, so the
 * view has to find the machine by its ID when the list arrives. Lookups and password checks then
 * go to the real servers, and the tests read back what the view stored.
 */
#include "NetworkBroadcast/SharingTestSupport.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"
#include "UI/Channels/AudioSourceOptionsView.h"
#include "UI/Channels/ChannelConfigurationView.h"
#include "UI/Channels/ChannelViewsTestSupport.h"
#include "UI/Channels/InspectorContainerView.h"
#include "UI/Channels/NetworkChannelSourceOptionsView.h"
#include "UI/Channels/NetworkGroupSubscriptionView.h"
#include "UI/Channels/SharingCallsLookup.h"
#include "UI/Helpers/ElidedLabel.h"
#include "UI/Helpers/SensitiveTextField.h"
#include "support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::ChannelViewsFixture;
using test::comboTexts;

// Two machines of one name on loopback, as discovery lists them after the name collision:
// the other machine took "Studio", the subscribed one ("M1") was renamed "Studio #2". The
// views find the subscribed one under its new name, through the real one-shot calls.
class RenamedPublisherTest : public ::testing::Test {
 protected:
  ActorRuntime runtime{2};
  ActorRuntime::Strand strand = runtime.makeStrand();
  std::shared_ptr<TranscriptBroadcastServer> subscribed;
  std::shared_ptr<TranscriptBroadcastServer> other;
  // Filled in SetUp but published by the tests themselves, so they decide when discovery answers.
  QList<DiscoveredService> listed;
  ChannelViewsFixture f;
  std::unique_ptr<SharingCallsLookup> lookup = std::make_unique<SharingCallsLookup>(runtime);

  // Hands the port back through the reference, or -1 if the start failed; the server is returned
  // either way, so SetUp checks the ports. The strand job returns its result here, so the locals
  // it captured by reference are still alive while it runs. With passwords the server offers a
  // group and its two channels, otherwise one unrelated channel and no group.
  std::shared_ptr<TranscriptBroadcastServer> startServer(const std::string& machineID, bool passwords, int& port) {
    TranscriptBroadcastServer::Configuration configuration;
    configuration.port = 0;
    configuration.host = "127.0.0.1";
    configuration.machineID = machineID;
    configuration.machineName = "Studio";
    if (passwords) configuration.machinePassword = "machine-pw";
    std::shared_ptr<TranscriptBroadcastServer> server;
    port = test::onStrand(strand, [&] {
      server = TranscriptBroadcastServer::create(strand, configuration);
      if (passwords) {
        server->setChannels({{"open", "Open Channel", "en_US", std::nullopt},
                             {"locked", "Locked Channel", "de_DE", std::string("channel-pw")}});
        server->setGroups({{"G1", "Team", {"locked", "open"}, "#FF0000", std::string("group-pw")}});
      } else {
        server->setChannels({{"elsewhere", "Elsewhere", "en_US", std::nullopt}});
      }
      auto started = server->start();
      return started ? *started : -1;
    });
    return server;
  }

  void SetUp() override {
    f.setSharing(true);
    int subscribedPort = 0;
    int otherPort = 0;
    subscribed = startServer("M1", true, subscribedPort);
    other = startServer("M2", false, otherPort);
    ASSERT_GT(subscribedPort, 0);
    ASSERT_GT(otherPort, 0);
    const auto at = [](const char* id, const char* name, int port) {
      return DiscoveredService{QString::fromLatin1(id), QString::fromUtf8(name), std::nullopt,
                               QStringLiteral("127.0.0.1"), port};
    };
    // The wrong machine comes first and bears the stored name, so neither taking the first entry
    // nor matching "Studio" by name would lead to "M1".
    listed = {at("M2", "Studio", otherPort), at("M1", "Studio #2", subscribedPort)};
  }

  void TearDown() override {
    // Looping over the members' addresses lets reset clear the members themselves. The null test
    // covers a server that was never created, as when SetUp ended early.
    for (auto* server : {&subscribed, &other}) {
      if (*server) test::onStrand(strand, [&] { (*server)->stop(); server->reset(); });
    }
  }

  ChannelViewsServices services() {
    auto s = f.services();
    // The views get the real lookup as a borrowed pointer: the unique_ptr keeps ownership, so they
    // must not outlive the test object.
    s.lookup = lookup.get();
    return s;
  }

  // A source as the picker and the list stored it while the machine was still "Studio".
  static NetworkChannelSource storedSource() {
    // "M1Studio" is the machine ID and the old name joined. After the rename the joined forms are
    // "M2Studio" and "M1Studio #2", so the stored connection matches neither and only machineID
    // still points to the right machine.
    NetworkChannelSource source(NetworkChannelSource::BonjourConnection{QStringLiteral("M1Studio")});
    source.machineID = QStringLiteral("M1");
    source.machineName = QStringLiteral("Studio");
    source.machinePassword = QStringLiteral("machine-pw");
    return source;
  }
};

TEST_F(RenamedPublisherTest, TheInspectorShowsTheRenamedMachineItsChannelsAndKeepsThePasswords) {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QStringLiteral("Followed");
  NetworkChannelSource source = storedSource();
  source.channelID = QStringLiteral("locked");
  source.channelName = QStringLiteral("Locked Channel");
  source.channelPassword = QStringLiteral("channel-pw");
  channel.source = source;
  f.setItems({channel});

  InspectorContainerView pane(f.data.get(), &f.viewModel, services());
  pane.resize(360, 700);
  pane.show();
  f.viewModel.setSelection(channel.id);
  ASSERT_NE(pane.channelForm(), nullptr);
  AudioSourceOptionsView* picker = pane.channelForm()->sourceOptions();
  NetworkChannelSourceOptionsView* options = picker->networkOptions();
  ASSERT_TRUE(options->isVisibleTo(&pane));
  // Gives the text only while the line is visible, so an empty result means that no status is
  // shown, whatever the label holds.
  const auto statusLine = [&] {
    const ElidedLabel* line = options->channelListStatus();
    return line->isVisibleTo(&pane) ? line->fullText() : QString();
  };
  // Discovery has not answered yet: nothing is said to have failed.
  EXPECT_EQ(statusLine(), QString());

  // Nothing is clicked between this and the checks: the list alone must move the picker to the new
  // name, bring in the machine's channels and keep the chosen one.
  f.discovery.publish(listed);
  EXPECT_EQ(picker->sourcePicker()->currentText(), QStringLiteral("Studio #2"));
  EXPECT_FALSE(comboTexts(picker->sourcePicker()).join(u'|').contains(QStringLiteral("(Unavailable)")));
  ASSERT_TRUE(test::waitUntil([&] { return !options->isRefreshingChannels(); }));
  EXPECT_EQ(statusLine(), QString());
  EXPECT_EQ(comboTexts(options->channelPicker()),
            (QStringList{QStringLiteral("Locked Channel"), QStringLiteral("Open Channel")}));
  EXPECT_EQ(options->channelPicker()->currentText(), QStringLiteral("Locked Channel"));
  EXPECT_TRUE(options->machinePasswordRow()->isVisibleTo(&pane));
  EXPECT_TRUE(options->channelPasswordRow()->isVisibleTo(&pane));

  // The passwords are checked with the renamed machine.
  auto* channelPassword = options->channelPasswordField()->lineEdit();
  // The stored password is already the right one; clearing the field and typing it again puts the
  // same text through the check as fresh input.
  channelPassword->clear();
  QTest::keyClicks(channelPassword, QStringLiteral("channel-pw"));
  ASSERT_TRUE(test::waitUntil([&] { return options->channelPasswordValid().has_value(); }));
  EXPECT_EQ(options->machinePasswordValid(), true);
  EXPECT_EQ(options->channelPasswordValid(), true);

  // Picking the machine again under its new name keeps what was entered.
  const int renamed = picker->sourcePicker()->findText(QStringLiteral("Studio #2"));
  ASSERT_GE(renamed, 0);
  picker->sourcePicker()->setCurrentIndex(renamed);
  emit picker->sourcePicker()->activated(renamed);
  const auto kept = std::get<NetworkChannelSource>(f.channelAt(0).source);
  EXPECT_EQ(kept.channelID, QStringLiteral("locked"));
  EXPECT_EQ(kept.machinePassword, QStringLiteral("machine-pw"));
  EXPECT_EQ(kept.channelPassword, QStringLiteral("channel-pw"));
  EXPECT_EQ(picker->sourcePicker()->currentText(), QStringLiteral("Studio #2"));
  EXPECT_EQ(options->channelPicker()->currentText(), QStringLiteral("Locked Channel"));

  // The other machine of that name is another machine: a fresh source.
  const int elsewhere = picker->sourcePicker()->findText(QStringLiteral("Studio"));
  // findText matches the whole text by default, so "Studio" finds the other machine and not
  // "Studio #2". The password stored for "M1" must not be carried over to it.
  ASSERT_GE(elsewhere, 0);
  emit picker->sourcePicker()->activated(elsewhere);
  const auto fresh = std::get<NetworkChannelSource>(f.channelAt(0).source);
  EXPECT_EQ(fresh.connection, NetworkChannelSource::Connection(NetworkChannelSource::BonjourConnection{QStringLiteral("M2Studio")}));
  EXPECT_TRUE(fresh.machinePassword.isEmpty());
}

TEST_F(RenamedPublisherTest, EditingTheSubscriptionSelectsTheRenamedMachineAndItsGroup) {
  QList<CommunicationItem> items;
  CommunicationGroup group(QUuid::createUuid());
  group.name = QStringLiteral("Our Team");
  // Both channels belong to the machine's group "G1" and share its password. Their names start as
  // the bare channel IDs, and the local group refers to them by UUID, not by the machine's ID for
  // them.
  for (const char* id : {"locked", "open"}) {
    CommunicationChannel channel(QUuid::createUuid());
    NetworkChannelSource source = storedSource();
    source.channelID = QString::fromLatin1(id);
    source.groupID = QStringLiteral("G1");
    source.groupPassword = QStringLiteral("group-pw");
    channel.name = source.channelID;
    channel.source = source;
    group.channels.append(channel.id);
    items.append(CommunicationItem(channel));
  }
  items.append(CommunicationItem(group));
  f.setItems(items);

  NetworkGroupSubscriptionView sheet(group, f.data.get(), &f.discovery, lookup.get());
  sheet.show();
  // Published only after the sheet is open, so machine, group and passwords must fall into place
  // when the list comes. Nothing is typed: the verdict waited for next is on the stored passwords.
  f.discovery.publish(listed);
  ASSERT_TRUE(test::waitUntil([&] { return sheet.model()->groupPasswordValid().has_value(); }));
  EXPECT_EQ(sheet.machinePicker()->currentText(), QStringLiteral("Studio #2"));
  // The picker shows the machine's name for the group, "Team"; the last check makes sure the
  // user's own name, "Our Team", is kept.
  EXPECT_EQ(sheet.groupPicker()->currentText(), QStringLiteral("Team (2 channels)"));
  EXPECT_EQ(sheet.machinePasswordField()->text(), QStringLiteral("machine-pw"));
  EXPECT_EQ(sheet.groupPasswordField()->text(), QStringLiteral("group-pw"));
  EXPECT_EQ(sheet.model()->machinePasswordValid(), true);
  EXPECT_EQ(sheet.model()->groupPasswordValid(), true);
  EXPECT_FALSE(sheet.errorLabel()->isVisibleTo(&sheet));
  ASSERT_TRUE(sheet.confirmButton()->isEnabled());

  sheet.confirmButton()->click();
  const auto channels = f.data->configuration().communicationChannels();
  // Still two channels: confirming an edit updates the existing ones instead of adding a second
  // pair. Their connection moves from "M1Studio" to "M1Studio #2" while machine ID and group
  // password stay.
  ASSERT_EQ(channels.size(), 2);
  for (const auto& channel : channels) {
    const auto& source = std::get<NetworkChannelSource>(channel.source);
    EXPECT_EQ(source.connection,
              NetworkChannelSource::Connection(NetworkChannelSource::BonjourConnection{QStringLiteral("M1Studio #2")}));
    EXPECT_EQ(source.machineID, QStringLiteral("M1"));
    EXPECT_EQ(source.groupPassword, QStringLiteral("group-pw"));
  }
  EXPECT_EQ(f.data->configuration().communicationGroups().at(0).name, QStringLiteral("Our Team"));
}

}  // namespace
}  // namespace quorvel
