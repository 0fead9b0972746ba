/*
 * Pins what decides the identity, equality and hash of a ViewableEntry, by wrapping one entry
 * before and after its channel is renamed.
 */
#include "ShellTestSupport.h"
#include "UI/Shell/ViewableEntry.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quorvel::test {
namespace {

TEST(ViewableEntry, IdentityIsTheEntryAndEqualityAlsoCoversTheChannel) {
  auto channel = channelNamed(QStringLiteral("Desk"));
  const auto entry = TranscriptEntry::create(TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(),
                                             QStringLiteral("hello"), channel.id);
  const auto other = TranscriptEntry::create(TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(),
                                             QStringLiteral("again"), channel.id);
  const ViewableEntry before(entry, channel);
  const ViewableEntry same(entry, channel);
  // Only the local channel changes. The two values built above must keep the old name, or before
  // would equal renamed.
  channel.name = QStringLiteral("Stage");
  const ViewableEntry renamed(entry, channel);
  const ViewableEntry second(other, channel);

  EXPECT_EQ(before.id(), entry->id());
  EXPECT_EQ(before, same);
  EXPECT_EQ(qHash(before), qHash(same));
  EXPECT_EQ(before.id(), renamed.id());
  EXPECT_FALSE(before == renamed);
  EXPECT_NE(second.id(), renamed.id());
  EXPECT_FALSE(second == renamed);

  // Of the three, before and same collapse into one element; renamed stays separate despite
  // sharing their id, which leaves 2.
  std::unordered_set<ViewableEntry> set{before, same, renamed};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace quorvel::test
