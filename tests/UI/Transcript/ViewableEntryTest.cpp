/*
 * Checks the rules by which a ViewableEntry, built from a transcript entry and its channel, is
 * identified and compared. The id comes from the entry alone, while equality also takes in the
 * channel's values, and equal rows must hash alike. entryOn makes the entries, and the tests pair
 * them with edited or equal copies of a channel.
 */
#include "UI/Transcript/ViewableEntry.h"

#include "UI/Transcript/FakeTranscriptSource.h"

#include <gtest/gtest.h>

#include <QSet>

#include <unordered_set>

namespace quorvel {
namespace {

using test::makeChannel;
using test::makeKeyword;

// Only the channel's id goes into the entry. Two calls give two entries even for the same text, so
// a test that needs one row twice shares the returned pointer.
TranscriptEntryPtr entryOn(const CommunicationChannel& channel, const QString& text) {
  return TranscriptEntry::create(TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(), text, channel.id);
}

TEST(ViewableEntry, SameEntryWithAnEditedChannelKeepsItsIdButIsNotEqual) {
  CommunicationChannel before = makeChannel("Tower");
  const auto entry = entryOn(before, "cleared to land");
  const ViewableEntry first(entry, before);

  // Each kind of channel edit makes the row a different value.
  struct Case {
    const char* what;
    std::function<void(CommunicationChannel&)> edit;
  };
  const std::vector<Case> cases{
      {"name", [](CommunicationChannel& c) { c.name = "Ground"; }},
      {"icon", [](CommunicationChannel& c) { c.image = ImageRepresentable::emoji("🛫"); }},
      {"colour", [](CommunicationChannel& c) { c.color = RgbaColor{1, 0, 0, 1}; }},
      {"keywords", [](CommunicationChannel& c) { c.keywords << makeKeyword("mayday"); }},
      {"source", [](CommunicationChannel& c) { c.source = NetworkChannelSource{}; }},
      {"typing", [](CommunicationChannel& c) { c.typingEnabled = !c.typingEnabled; }},
  };
  for (const Case& c : cases) {
    // A fresh copy each time, so only the edit under test separates `second` from `first`.
    CommunicationChannel after = before;
    c.edit(after);
    const ViewableEntry second(entry, after);
    EXPECT_EQ(first.id, second.id) << c.what;
    EXPECT_EQ(first.id, entry->id()) << c.what;
    EXPECT_FALSE(first == second) << c.what;
    EXPECT_TRUE(first != second) << c.what;
  }
}

TEST(ViewableEntry, DifferentEntriesOfOneChannelDiffer) {
  const CommunicationChannel channel = makeChannel("Tower");
  const ViewableEntry a(entryOn(channel, "one"), channel);
  // The same text on purpose: the rows must differ even when they would read the same.
  const ViewableEntry b(entryOn(channel, "one"), channel);
  EXPECT_NE(a.id, b.id);
  EXPECT_FALSE(a == b);
}

TEST(ViewableEntry, EqualEntriesHashAlikeAndDeduplicateInSets) {
  CommunicationChannel channel = makeChannel("Tower");
  channel.keywords = {makeKeyword("mayday", true, "emergency", true)};
  channel.color = RgbaColor{0.0, 0.5, 1.0, 1.0};
  const auto entry = entryOn(channel, "mayday mayday");

  // Built separately from equal values; a colour component of -0 equals one of +0.
  CommunicationChannel copy = channel;
  // -0.0 == 0.0 though their bits differ, so a hash over the raw bytes would break the rule that
  // equal values hash alike.
  copy.color->red = -0.0;
  const ViewableEntry a(entry, channel);
  const ViewableEntry b(entry, copy);
  ASSERT_TRUE(a == b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_EQ(qHash(a, 42), qHash(b, 42));
  EXPECT_EQ(std::hash<ViewableEntry>{}(a), std::hash<ViewableEntry>{}(b));

  CommunicationChannel renamed = channel;
  renamed.name = "Ground";
  const ViewableEntry c(entry, renamed);
  const ViewableEntry d(entryOn(channel, "other"), channel);

  // `b` merges into `a`, while `c` differs by its channel's name and `d` by its entry: four go in,
  // three stay.
  const QSet<ViewableEntry> qtSet{a, b, c, d};
  EXPECT_EQ(qtSet.size(), 3);
  const std::unordered_set<ViewableEntry> stdSet{a, b, c, d};
  EXPECT_EQ(stdSet.size(), 3u);
  EXPECT_TRUE(stdSet.contains(ViewableEntry(entry, channel)));
}

}  // namespace
}  // namespace quorvel
