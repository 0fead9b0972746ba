/*
 * Checks that giving items new ids keeps the links between them intact. withNewIDs renumbers a
 * list of items and returns the map from old to new ids, remapChannelReferences applies such a map
 * to automations, and copyWithNewIDs does both for a whole configuration. The tests also fix what
 * must not change, such as ids outside the map and the automations' own identifiers.
 */
#include "Model/AutomationReferenceRemapping.h"
#include "Model/SessionConfiguration.h"

#include "DocumentSchema/PlatformConversions.h"
#include "ModelFixtures.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ReidentificationTest, WithNewIDs) {
  EXPECT_TRUE(CommunicationItem::withNewIDs({}).items.isEmpty());

  const auto a = test::localChannel("A");
  auto twin = test::localChannel("Twin");
  twin.id = a.id;
  const auto inner = test::group("Inner", {});
  const QUuid missing = QUuid::createUuid();
  // The group comes first and still follows the channel listed after it.
  const auto g = test::group("G", {a.id, missing, inner.id, a.id});
  const auto [map, items] = CommunicationItem::withNewIDs({g, a, twin, inner});

  ASSERT_EQ(items.size(), 4);
  // Four items but three entries: A and Twin share one old id, and the id that belongs to no item
  // gets no entry.
  EXPECT_EQ(map.size(), 3);
  EXPECT_EQ(items[1].id(), items[2].id());  // shared old ID, shared new ID
  EXPECT_NE(items[1].id(), a.id);
  // The four members a, missing, inner, a become three. The id without an item is dropped, while
  // the repeated a stays repeated, as this step does not remove duplicates.
  EXPECT_EQ(items[0].group()->channels, (QList<QUuid>{items[1].id(), items[3].id(), items[1].id()}));
}

QVUUID uuidMessage(QUuid id) { return makeUUID(id); }

TEST(ReidentificationTest, RemapChannelReferencesTable) {
  const QUuid mapped = QUuid::createUuid();
  const QUuid target = QUuid::createUuid();
  // Left out of the map on purpose: a reference without an entry must be kept as it is, not
  // cleared.
  const QUuid foreign = QUuid::createUuid();
  const ItemIDMap map{{mapped, target}};

  QVAutomation automation;
  *automation.mutable_identifier() = uuidMessage(QUuid::createUuid());
  *automation.mutable_trigger()->mutable_message_received()->mutable_filter()->mutable_filter_channel_id() =
      uuidMessage(mapped);
  automation.mutable_trigger()->mutable_message_received()->mutable_filter()->add_filter_keywords("fire");

  // Appends one action with a fixed delay and lets `fill` choose its content. The order of the
  // calls below gives the indices 0 to 5 that the expected message uses.
  auto addStep = [&](auto fill) {
    auto* step = automation.add_actions();
    step->set_delay(1.5);
    fill(*step->mutable_action());
  };
  addStep([&](QVAutomationAction& a) { *a.mutable_select_channel()->mutable_channel_id() = uuidMessage(mapped); });
  addStep([&](QVAutomationAction& a) { *a.mutable_clear_transcript()->mutable_channel_id() = uuidMessage(mapped); });
  addStep([&](QVAutomationAction& a) { *a.mutable_mark_transcript_as_read()->mutable_channel_id() = uuidMessage(foreign); });
  addStep([&](QVAutomationAction& a) {
    // This target is a text and not an id, so the map has nothing to look up.
    a.mutable_send_text_to_channel()->set_dynamic_channel("Desk");
    a.mutable_send_text_to_channel()->set_template_("hello");
  });
  // Calling mutable_all() is enough to set that submessage, even with nothing in it.
  addStep([&](QVAutomationAction& a) { a.mutable_clear_transcript()->mutable_all(); });
  addStep([&](QVAutomationAction& a) {
    *a.mutable_send_text_to_channel()->mutable_channel_id() = uuidMessage(mapped);
    a.mutable_send_text_to_channel()->set_template_("hi");
  });

  const auto result = remapChannelReferences({automation}, map);
  ASSERT_EQ(result.size(), 1);
  const auto& r = result[0];

  // Starts as a copy of the input and changes the four places that held `mapped`: the trigger's
  // filter and actions 0, 1 and 5. Comparing whole messages then also shows that nothing else was
  // touched.
  QVAutomation expected = automation;
  *expected.mutable_trigger()->mutable_message_received()->mutable_filter()->mutable_filter_channel_id() =
      uuidMessage(target);
  *expected.mutable_actions(0)->mutable_action()->mutable_select_channel()->mutable_channel_id() = uuidMessage(target);
  *expected.mutable_actions(1)->mutable_action()->mutable_clear_transcript()->mutable_channel_id() = uuidMessage(target);
  *expected.mutable_actions(5)->mutable_action()->mutable_send_text_to_channel()->mutable_channel_id() =
      uuidMessage(target);
  // Foreign channel, dynamic and "all" targets stay; IDs, delays, keywords and templates stay.
  EXPECT_TRUE(messagesEqual(r, expected)) << r.DebugString();
}

TEST(ReidentificationTest, CopyWithNewIDs) {
  const auto a = test::localChannel("A");
  // Keeps the id of `a`, so the group's member list below refers to this channel.
  auto withKeyword = a;
  withKeyword.keywords = {test::keyword("k")};
  const auto g = test::group("G", {a.id});
  QVAutomation automation;
  *automation.mutable_identifier() = makeUUID(QUuid::createUuid());
  *automation.add_actions()->mutable_action()->mutable_select_channel()->mutable_channel_id() = makeUUID(g.id);
  const auto configurationKeyword = test::keyword("global");
  const SessionConfiguration source(QUuid::createUuid(), "Show", {withKeyword, g}, {configurationKeyword},
                                    {automation});

  const auto copy = source.copyWithNewIDs();
  EXPECT_NE(copy.id(), source.id());
  EXPECT_EQ(copy.name(), "Show");
  EXPECT_EQ(copy.keywords(), source.keywords());  // configuration keyword IDs kept
  ASSERT_EQ(copy.channels().size(), 2);
  // A keyword inside a channel does get a new id, unlike the configuration's own keywords above.
  EXPECT_NE(copy.channels()[0].keywords()[0].id, withKeyword.keywords[0].id);
  // The member list follows the channel to its new id; keeping the old one would leave the group
  // pointing at nothing in the copy.
  EXPECT_EQ(copy.channels()[1].group()->channels, QList<QUuid>{copy.channels()[0].id()});
  ASSERT_EQ(copy.automations().size(), 1);
  // The automation keeps its own identifier; only the item ids it refers to are replaced.
  EXPECT_TRUE(messagesEqual(copy.automations()[0].identifier(), automation.identifier()));
  // The action pointed at the group, so the map has to cover groups as well as channels.
  EXPECT_EQ(foundationUUID(copy.automations()[0].actions(0).action().select_channel().channel_id()),
            copy.channels()[1].id());

  // QUuid() is the null id, so even an empty configuration must come out with a real one.
  EXPECT_NE(SessionConfiguration().copyWithNewIDs().id(), QUuid());
}

}  // namespace
}  // namespace quorvel
