/*
 * Tests how a subscribed group follows the member list of its remote group.
 * GroupMembershipUpdate::make takes a configuration, a remote group ID, the remote members and a
 * function that supplies new IDs, and returns a proposed item list with an outcome and counts.
 * Subscribed builds the common starting point, and a table runs the member lists against it. A
 * second test examines the fields of a newly made member. The outcome has to be checked first,
 * because the item list is filled only for an applied update.
 */
#include "Model/GroupMembershipUpdate.h"

#include "ModelFixtures.h"

#include "Model/ConfigurationLimits.h"
#include "Model/PublisherCapacity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace quorvel {
namespace {

using Member = GroupMembershipUpdate::RemoteMember;
using Outcome = GroupMembershipUpdate::Outcome;

// "Outside" (local), "Stage" (C1, the template) and "Foyer" (C2) of the remote group G1, the
// local "Mic", and "Crew" holding Stage, Foyer and Mic.
struct Subscribed {
  SessionConfiguration configuration;
  QUuid crewID;

  Subscribed() {
    // The two remote channels share machine, group and passwords and differ in name and channel
    // ID, so either could serve as the model for a new member.
    const auto remote = [](const char* name, const char* channelID) {
      CommunicationChannel channel(QUuid::createUuid());
      channel.name = QString::fromUtf8(name);
      NetworkChannelSource source(NetworkChannelSource::BonjourConnection{QStringLiteral("M1Studio")});
      source.machineID = QStringLiteral("M1");
      source.machineName = QStringLiteral("Studio");
      source.machinePassword = QStringLiteral("machine-secret");
      source.channelID = QString::fromUtf8(channelID);
      source.channelName = channel.name;
      source.groupID = QStringLiteral("G1");
      source.groupPassword = QStringLiteral("group-secret");
      channel.source = source;
      return channel;
    };
    const auto stage = remote("Stage", "C1");
    const auto foyer = remote("Foyer", "C2");
    const auto mic = test::localChannel("Mic");
    // The order matters: the first member is the template for new ones, and the remote members
    // come before the local one.
    const auto crew = test::group("Crew", {stage.id, foyer.id, mic.id});
    crewID = crew.id;
    // The tests rely on this order of items: Stage has index 1 and Crew is last.
    configuration.add(test::localChannel("Outside"));
    configuration.add(stage);
    configuration.add(foyer);
    configuration.add(mic);
    configuration.add(crew);
  }
};

// Numbering starts at 1, and IDs such as "S1" cannot clash with the "C1" and "C2" of the fixture.
QList<Member> seats(int count) {
  QList<Member> members;
  for (int i = 1; i <= count; ++i) members.append({QStringLiteral("S%1").arg(i), QStringLiteral("Seat %1").arg(i), {}});
  return members;
}

QStringList names(const QList<CommunicationItem>& items) {
  QStringList found;
  for (const auto& item : items) found.append(item.name());
  return found;
}

// Returns names in the group's member order, not in item order. A member ID without an item adds
// no name, so a dangling reference shows up as a shorter list.
QStringList memberNames(const QList<CommunicationItem>& items, const QUuid& groupID) {
  QStringList found;
  for (const auto& item : items) {
    if (item.id() != groupID || !item.group()) continue;
    for (const auto& id : item.group()->channels) {
      for (const auto& member : items) {
        if (member.id() == id) found.append(member.name());
      }
    }
  }
  return found;
}

TEST(GroupMembershipUpdateTest, MirrorsTheRemoteListInFrontOfTheGroup) {
  struct Case {
    const char* name;
    QString groupID;
    QList<Member> remote;
    // Changes the fixture before the update is made; most cases leave it as it is.
    std::function<void(Subscribed&)> arrange;
    Outcome outcome;
    QStringList items;    // the configuration's items after an applied update
    QStringList members;  // the group's members after it
    qsizetype removed, added, leftOut;
  };
  const Member stage{QStringLiteral("C1"), QStringLiteral("Stage"), {}};
  const Member foyer{QStringLiteral("C2"), QStringLiteral("Foyer"), {}};
  const Member balcony{QStringLiteral("C3"), QStringLiteral("Balcony"), QStringLiteral("de_DE")};
  const Member booth{QStringLiteral("C4"), QStringLiteral("Booth"), {}};
  const auto none = [](Subscribed&) {};
  // In the first case Foyer is missing from the remote list and is removed, while the local Mic
  // stays. Balcony and Booth are new: as items they stand before Crew with Booth first, but as
  // members they follow the remote order, Balcony then Booth. In the capacity case Stage and Foyer
  // take two of the places, so kMaxSubscribers - 2 seats are added and 2 left out; the local Mic
  // does not count.
  const std::vector<Case> cases = {
      {"one leaves, new ones come in front of the group, the later first", QStringLiteral("G1"),
       {stage, balcony, booth}, none, Outcome::applied,
       {"Outside", "Stage", "Mic", "Booth", "Balcony", "Crew"}, {"Stage", "Mic", "Balcony", "Booth"}, 1, 2, 0},
      {"a channel named twice is one member", QStringLiteral("G1"), {stage, balcony, balcony, foyer, stage}, none,
       Outcome::applied, {"Outside", "Stage", "Foyer", "Mic", "Balcony", "Crew"},
       {"Stage", "Foyer", "Mic", "Balcony"}, 0, 1, 0},
      {"the same list again changes nothing", QStringLiteral("G1"), {foyer, stage}, none, Outcome::applied,
       {"Outside", "Stage", "Foyer", "Mic", "Crew"}, {"Stage", "Foyer", "Mic"}, 0, 0, 0},
      {"an empty list keeps only the local members", QStringLiteral("G1"), {}, none, Outcome::applied,
       {"Outside", "Mic", "Crew"}, {"Mic"}, 2, 0, 0},
      {"members beyond what a publisher serves are left out", QStringLiteral("G1"),
       QList<Member>{stage, foyer} + seats(PublisherCapacity::kMaxSubscribers), none, Outcome::applied, {}, {}, 0,
       PublisherCapacity::kMaxSubscribers - 2, 2},
      {"another remote group", QStringLiteral("G2"), {balcony}, none, Outcome::ignored, {}, {}, 0, 0, 0},
      {"the first member is local", QStringLiteral("G1"), {balcony},
       [](Subscribed& s) {
         auto items = s.configuration.channels();
         CommunicationGroup crew = *items.last().group();
         // Moves Mic from position 2 to the front, giving Mic, Stage, Foyer. A local first member
         // cannot tell which remote group is followed, so the update is ignored even though remote
         // members are present.
         crew.channels.move(2, 0);
         items.last() = CommunicationItem(crew);
         s.configuration.setChannels(items);
       },
       Outcome::ignored, {}, {}, 0, 0, 0},
      {"beyond the configuration's item limit", QStringLiteral("G1"), {stage, foyer, balcony, booth},
       [](Subscribed& s) {
         // Fillers go in at the front, so Crew stays last, until one place is free. Balcony and
         // Booth need two, so the whole update is refused rather than applied in part; added still
         // reports the 2 that were wanted.
         auto items = s.configuration.channels();
         while (items.size() < ConfigurationLimits::kMaximumItems - 1) items.prepend(test::localChannel("Filler"));
         s.configuration.setChannels(items);
       },
       Outcome::refused, {}, {}, 0, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Subscribed subscribed;
    c.arrange(subscribed);
    // The counter makes distinct, repeatable IDs: it is padded with zeros to twelve digits, so the
    // first ends in 000000000001.
    int made = 0;
    const auto update = GroupMembershipUpdate::make(subscribed.configuration, c.groupID, c.remote, [&] {
      return QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-%1").arg(++made, 12, 10, QLatin1Char('0')));
    });
    EXPECT_EQ(update.outcome, c.outcome);
    EXPECT_EQ(update.added, c.added);
    EXPECT_EQ(update.removed, c.removed);
    EXPECT_EQ(update.leftOut, c.leftOut);
    // The note must be present exactly when members were left out, so it stays empty for ignored
    // and refused updates too.
    EXPECT_EQ(update.note.isEmpty(), c.leftOut == 0) << update.note.toStdString();
    if (c.outcome != Outcome::applied) {
      // An empty list here means "no proposal", not "no items"; a caller that stored it without
      // checking the outcome would clear the configuration.
      EXPECT_TRUE(update.items.isEmpty());
      continue;
    }
    EXPECT_EQ(update.groupItemID, subscribed.crewID);
    // Cases that list no names, such as the one with many seats, are checked by their counts
    // alone.
    if (!c.items.isEmpty()) EXPECT_EQ(names(update.items), c.items);
    if (!c.members.isEmpty()) EXPECT_EQ(memberNames(update.items, subscribed.crewID), c.members);
  }
}

// New members are made from the template: its connection and passwords, the machine any member
// knows, the remote channel's id, name and language (when it is a locale), and the new id.
TEST(GroupMembershipUpdateTest, ANewMemberIsMadeFromTheTemplateAndTheMachineAnyMemberKnows) {
  Subscribed subscribed;
  auto items = subscribed.configuration.channels();
  // A reference into the local list items, still used for the connection check further down, so
  // items must not be changed until then.
  auto& templ = std::get<NetworkChannelSource>(items[1].channel()->source);
  // With the template's own machine fields emptied, "M1" and "Studio" can only come from the other
  // remote member, Foyer.
  templ.machineID.clear();
  templ.machineName.clear();
  subscribed.configuration.setChannels(items);
  const QUuid newID = QUuid::createUuid();

  const auto update = GroupMembershipUpdate::make(
      subscribed.configuration, QStringLiteral("G1"),
      {{QStringLiteral("C1"), QStringLiteral("Stage"), {}}, {QStringLiteral("C2"), QStringLiteral("Foyer"), {}},
       {QStringLiteral("C3"), QStringLiteral("Balcony"), QStringLiteral("de_DE")},
       {QStringLiteral("C4"), QStringLiteral("Booth"), QStringLiteral("../../x y")}},
      [&] { return newID; });
  // Without an applied update the list is empty and the searches below would have nothing to find.
  ASSERT_EQ(update.outcome, Outcome::applied);
  // Both new items receive newID from the function above, so they are told apart by name.
  const auto balcony = std::find_if(update.items.cbegin(), update.items.cend(),
                                    [](const CommunicationItem& item) { return item.name() == QStringLiteral("Balcony"); });
  ASSERT_NE(balcony, update.items.cend());
  EXPECT_EQ(balcony->id(), newID);
  EXPECT_EQ(balcony->channel()->speechLocale, LocaleIdentifier{QStringLiteral("de_DE")});
  const auto& source = std::get<NetworkChannelSource>(balcony->channel()->source);
  // The connection still comes from the template; only the machine ID and name are filled in from
  // another member.
  EXPECT_EQ(source.connection, templ.connection);
  EXPECT_EQ(source.machineID, QStringLiteral("M1"));
  EXPECT_EQ(source.machineName, QStringLiteral("Studio"));
  EXPECT_EQ(source.machinePassword, QStringLiteral("machine-secret"));
  EXPECT_EQ(source.groupPassword, QStringLiteral("group-secret"));
  EXPECT_TRUE(source.channelPassword.isEmpty());
  EXPECT_EQ(source.channelID, QStringLiteral("C3"));
  EXPECT_EQ(source.groupID, QStringLiteral("G1"));
  const auto booth = std::find_if(update.items.cbegin(), update.items.cend(),
                                  [](const CommunicationItem& item) { return item.name() == QStringLiteral("Booth"); });
  // The search returns the end iterator when nothing matches, and that must not be dereferenced.
  ASSERT_NE(booth, update.items.cend());
  // The language given for Booth is not a locale. The member is still added, just without a speech
  // locale.
  EXPECT_EQ(booth->channel()->speechLocale, std::nullopt);
}

}  // namespace
}  // namespace quorvel
