/*
 * Tests the edits of a session configuration and the rules it restores after them. Group members
 * are held as ids, so a change to the items can leave a group pointing at something that is gone
 * or is no channel; each edit has to prune such ids. The constructor is more lenient: it only
 * collapses repeated members, and several tests use it to set up lists that an edit would have
 * cleaned up. Lookups and removals go by id, also when two items share one.
 */
#include "Model/SessionConfiguration.h"

#include "ModelFixtures.h"

#include "DocumentSchema/PlatformConversions.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::group;
using test::localChannel;
using test::networkChannel;

// Returns a copy of the group's member list. An unknown id records a failure besides returning an
// empty list, so a test that expects no members cannot pass by mistake.
QList<QUuid> membersOf(const SessionConfiguration& configuration, QUuid groupID) {
  for (const auto& g : configuration.communicationGroups()) {
    if (g.id == groupID) return g.channels;
  }
  ADD_FAILURE() << "no group";
  return {};
}

TEST(SessionConfigurationTest, DefaultValue) {
  const SessionConfiguration a;
  const SessionConfiguration b;
  EXPECT_EQ(a.name(), "New Configuration");
  EXPECT_TRUE(a.channels().isEmpty() && a.keywords().isEmpty() && a.automations().isEmpty());
  // Each default configuration gets an id of its own, so two new ones are never taken for the
  // same.
  EXPECT_NE(a.id(), b.id());
}

// Each case builds a configuration without pruning, makes one change, and checks a group's members.
TEST(SessionConfigurationTest, PruningAfterEveryChange) {
  const auto a = localChannel("A");
  const auto b = localChannel("B");
  // Serves as a member of the group under test in one case. Only channels may be members, so its
  // id is dropped although the item exists.
  const auto other = group("Other", {a.id});
  const QUuid unknown = QUuid::createUuid();
  // Chosen ahead of the group, so that a case can list the group's own id among its members. The
  // loop below assigns it.
  const QUuid selfID = QUuid::createUuid();

  struct Case {
    const char* what;
    QList<QUuid> members;
    std::function<void(SessionConfiguration&)> change;
    QList<QUuid> expected;
    // What construction leaves, when not the members as given.
    std::optional<QList<QUuid>> constructed = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"removing a channel removes it from the group", {a.id, b.id},
       [&](SessionConfiguration& c) { c.remove(a); }, {b.id}},
      {"unknown IDs are dropped at the next change", {unknown, a.id},
       [&](SessionConfiguration& c) { c.add(localChannel("C")); }, {a.id}},
      {"its own ID and another group's ID are dropped", {selfID, other.id, b.id},
       [&](SessionConfiguration& c) { c.setChannels(c.channels()); }, {b.id}},
      {"a repeated member is listed once, in its first place, from construction on", {a.id, b.id, a.id},
       [&](SessionConfiguration& c) { c.add(localChannel("C")); }, {a.id, b.id}, QList<QUuid>{a.id, b.id}},
      {"a member repeated by a change is listed once", {b.id},
       [&](SessionConfiguration& c) {
         // Works on a copy of the list, so nothing reaches the configuration until setChannels.
         auto items = c.channels();
         // Index 3 is the group under test, because the loop builds the list as a, b, other, g. Of
         // b, a, b, b the first places win, leaving b, a.
         items[3].group()->channels = {b.id, a.id, b.id, b.id};
         c.setChannels(items);
       },
       {b.id, a.id}},
      {"replacing a channel by a group with its ID drops it", {a.id, b.id},
       [&](SessionConfiguration& c) {
         auto g = group("Impostor", {});
         // The id still exists after the swap but now names a group. A check that merely looked
         // for the id would keep it, so the pruning has to look at the kind of item too.
         g.id = a.id;
         c.replaceItem(0, g);
       },
       {b.id}},
  };
  for (const auto& c : cases) {
    auto g = group("G", c.members);
    g.id = selfID;
    // Unknown ids, the group's own id and those of other groups survive this step; repeated
    // members do not.
    SessionConfiguration configuration(QUuid::createUuid(), "C", {a, b, other, g}, {}, {});
    // `constructed` is set only for the case with a repeated member; the others must still show
    // their members exactly as given.
    EXPECT_EQ(membersOf(configuration, selfID), c.constructed.value_or(c.members)) << c.what << " (constructed: not pruned)";
    c.change(configuration);
    EXPECT_EQ(membersOf(configuration, selfID), c.expected) << c.what;
  }
}

TEST(SessionConfigurationTest, RemovingChannelLeavesEveryGroup) {
  SessionConfiguration configuration;
  const auto a = localChannel("A");
  const auto b = localChannel("B");
  configuration.add(a);
  configuration.add(b);
  const auto g1 = group("One", {a.id, b.id});
  const auto g2 = group("Two", {b.id, a.id});
  configuration.add(g1);
  configuration.add(g2);
  // One removal has to reach both groups, whether A is listed first, as in One, or second, as in
  // Two.
  configuration.remove(a);
  EXPECT_EQ(membersOf(configuration, g1.id), QList<QUuid>{b.id});
  EXPECT_EQ(membersOf(configuration, g2.id), QList<QUuid>{b.id});
}

TEST(SessionConfigurationTest, DuplicateIDsAddAndRemoveTogether) {
  SessionConfiguration configuration;
  auto first = localChannel("first");
  auto second = localChannel("second");
  second.id = first.id;
  configuration.add(first);
  configuration.add(second);
  ASSERT_EQ(configuration.channels().size(), 2);
  // With two items under one id, the lookup answers with the one added first.
  EXPECT_EQ(configuration.channel(first.id)->name, "first");
  // Removal compares ids and not contents, so asking for the second takes the first along and the
  // list is empty after one call.
  configuration.remove(second);
  EXPECT_TRUE(configuration.channels().isEmpty());
  configuration.remove(first);  // nothing there: no change
  EXPECT_TRUE(configuration.channels().isEmpty());
}

TEST(SessionConfigurationTest, IndexOfFindsTheFirstItemWithTheID) {
  const auto a = localChannel("A");
  auto twin = localChannel("twin");
  twin.id = a.id;
  const auto g = group("G", {a.id});
  const SessionConfiguration configuration(QUuid::createUuid(), "C", {a, g, twin}, {}, {});
  // Items 0 and 2 share a.id, and the lower index is expected. An unknown id and the null id both
  // give -1.
  const struct {
    QUuid id;
    qsizetype index;
  } cases[] = {{a.id, 0}, {g.id, 1}, {QUuid::createUuid(), -1}, {QUuid(), -1}};
  for (const auto& c : cases) EXPECT_EQ(configuration.indexOf(c.id), c.index) << c.id.toString().toStdString();
}

TEST(SessionConfigurationTest, RemoveGroupWithMembers) {
  const auto a = localChannel("A");
  const auto b = localChannel("B");
  const auto c = localChannel("C");
  const auto inner = group("Inner", {c.id});
  const auto outer = group("Outer", {a.id, inner.id});
  const auto second = group("Second", {a.id, b.id});
  // Handed to the constructor in one go, because an edit such as setChannels would drop Inner from
  // Outer's members before the test got to use it.
  SessionConfiguration configuration(QUuid::createUuid(), "C", {a, b, c, inner, outer, second}, {}, {});
  // The removal goes one level deep: A and Inner are listed in Outer and leave with it, so three
  // of the six items remain.
  configuration.removeGroupWithMembers(outer);

  QList<QUuid> remaining;
  for (const auto& item : configuration.channels()) remaining << item.id();
  // The named group goes too; its own member stays.
  EXPECT_EQ(remaining, (QList<QUuid>{b.id, c.id, second.id}));
  // Second was not removed, but it loses A, which no longer exists.
  EXPECT_EQ(membersOf(configuration, second.id), QList<QUuid>{b.id});
}

// Edits that only apply to one kind of item leave everything else alone.
TEST(SessionConfigurationTest, KindSpecificEditsAreNoOpsElsewhere) {
  const auto local = localChannel("Local", true, "pw");
  const auto network = networkChannel("Network");
  const auto g = group("G", {local.id});
  // The group lists one existing channel and nothing else, so an edit that prunes without finding
  // its target would still leave the configuration equal to this one.
  const SessionConfiguration original(QUuid::createUuid(), "C", {local, network, g}, {}, {});
  const auto dev = test::device("dev", "Desk");
  const QUuid unknown = QUuid::createUuid();

  struct Case {
    const char* what;
    std::function<void(SessionConfiguration&)> edit;
  };
  const std::vector<Case> cases = {
      {"assign input to a network channel", [&](auto& c) { c.assignInput(dev, dev.inputChannels[0], network.id); }},
      {"assign input to a group", [&](auto& c) { c.assignInput(dev, dev.inputChannels[0], g.id); }},
      {"assign input to an unknown ID", [&](auto& c) { c.assignInput(dev, dev.inputChannels[0], unknown); }},
      {"clear input of a network channel", [&](auto& c) { c.clearInput(network.id); }},
      {"clear input of a group", [&](auto& c) { c.clearInput(g.id); }},
      {"toggle a member of a channel", [&](auto& c) { c.toggleMember(local.id, network.id); }},
      {"toggle a member of an unknown group", [&](auto& c) { c.toggleMember(local.id, unknown); }},
      {"toggle a non-channel into a group", [&](auto& c) { c.toggleMember(unknown, g.id); }},
  };
  for (const auto& c : cases) {
    // Each case works on a fresh copy, so a change made by one edit cannot show up in the next.
    SessionConfiguration configuration = original;
    c.edit(configuration);
    EXPECT_EQ(configuration, original) << c.what;
  }
}

TEST(SessionConfigurationTest, AssignAndClearInputKeepShareAndPassword) {
  const auto local = localChannel("Local", true, "pw");
  SessionConfiguration configuration(QUuid::createUuid(), "C", {local}, {}, {});
  auto dev = test::device("dev", "Desk");
  // The device lists inputs 0 and 1 only, so index 7 shows which of the two arguments is stored.
  const AudioChannelDescriptor unlisted(7, std::nullopt, 0);
  configuration.assignInput(dev, unlisted, local.id);
  auto source = std::get<LocalAudioSource>(configuration.channel(local.id)->source);
  EXPECT_EQ(source.device, dev);
  EXPECT_EQ(source.channel, unlisted);  // the given input wins over what the device lists
  EXPECT_TRUE(source.shareOnNetwork);
  EXPECT_EQ(source.channelPassword, "pw");

  configuration.clearInput(local.id);
  // `source` is a copy, so it has to be read again after the edit.
  source = std::get<LocalAudioSource>(configuration.channel(local.id)->source);
  // Device and input go back to nullopt together, while sharing and the password stay as they were
  // set at the start.
  EXPECT_EQ(source, (LocalAudioSource{std::nullopt, std::nullopt, true, "pw"}));
}

TEST(SessionConfigurationTest, ToggleMember) {
  const auto a = localChannel("A");
  const auto b = localChannel("B");
  // The repeated a is collapsed on construction, so the toggles below start from a, b.
  const auto g = group("G", {a.id, b.id, a.id});
  SessionConfiguration configuration(QUuid::createUuid(), "C", {a, b, g}, {}, {});
  configuration.toggleMember(a.id, g.id);
  EXPECT_EQ(membersOf(configuration, g.id), QList<QUuid>{b.id});
  // Toggled back in, a is added at the end and does not return to its former first place.
  configuration.toggleMember(a.id, g.id);
  EXPECT_EQ(membersOf(configuration, g.id), (QList<QUuid>{b.id, a.id}));
}

TEST(SessionConfigurationTest, ChannelsForItemIDs) {
  const auto a = localChannel("A");
  const auto b = localChannel("B");
  const auto g = group("G", {a.id, QUuid::createUuid(), b.id});
  const SessionConfiguration configuration(QUuid::createUuid(), "C", {a, b, g}, {}, {});
  EXPECT_TRUE(configuration.channels(QSet<QUuid>{}).isEmpty());
  // Asks for a channel, a group and an unknown id. The group stands for its members, so a is
  // reached twice but returned once; b comes from the group, and both unknown ids are skipped.
  const auto found = configuration.channels(QSet<QUuid>{a.id, g.id, QUuid::createUuid()});
  ASSERT_EQ(found.size(), 2);
  // The order of the result is left open here; only that the two differ is checked.
  EXPECT_NE(found[0].id, found[1].id);
  // The single lookup answers for channels only, so a group's id gives nullopt.
  EXPECT_FALSE(configuration.channel(g.id).has_value());
  EXPECT_EQ(configuration.communicationChannels().size(), 2);
  EXPECT_EQ(configuration.communicationGroups().size(), 1);
}


// The name tells the automations apart once their identifiers have been replaced.
QVAutomation automationWithID(const QUuid& id, const char* name) {
  QVAutomation automation;
  *automation.mutable_identifier() = makeUUID(id);
  automation.set_name(name);
  return automation;
}

// Every way automations enter a configuration (built from a document or import, or set by
// an edit) keeps one automation per identifier: a later one with a taken identifier gets a
// fresh one, in its place; automations without an identifier are left to normalisation.
TEST(SessionConfigurationTest, AutomationsSharingAnIdentifierAreToldApart) {
  const auto shared = QUuid::createUuid();
  // Three entries share one identifier and the one at index 2 has none, so the test covers a
  // second and a third collision as well as the untouched case.
  const QList<QVAutomation> stored{automationWithID(shared, "first"), automationWithID(shared, "second"),
                                   QVAutomation(), automationWithID(shared, "third")};
  // Used for both ways in. An ASSERT in a lambda leaves only the lambda, so a failure here does
  // not keep the other call from running.
  const auto check = [&](const SessionConfiguration& configuration) {
    const auto& automations = configuration.automations();
    ASSERT_EQ(automations.size(), 4);
    EXPECT_EQ(foundationUUID(automations[0].identifier()), shared);
    // Starts with the identifier the first automation keeps. Adding those at 1 and 3 must bring
    // the set to three, so the replacements differ from the shared one and from each other.
    QSet<QUuid> ids{shared};
    for (int i : {1, 3}) {
      const auto id = foundationUUID(automations[i].identifier());
      ASSERT_TRUE(id.has_value());
      ids.insert(*id);
    }
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(automations[1].name(), "second");
    EXPECT_EQ(automations[3].name(), "third");
    EXPECT_FALSE(automations[2].has_identifier());
  };
  check(SessionConfiguration(QUuid::createUuid(), "Show", {}, {}, stored));
  SessionConfiguration edited;
  edited.setAutomations(stored);
  check(edited);
  // Already distinct: nothing changes.
  const auto again = edited.automations();
  edited.setAutomations(again);
  // Identifiers are replaced only on a collision; otherwise each further edit would change them
  // again and break whatever refers to them.
  EXPECT_EQ(edited.automations(), again);
}

}  // namespace
}  // namespace quorvel
