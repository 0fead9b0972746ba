/*
 * Checks the per-channel bookkeeping of unseen, keyword-matching and in-progress entries. A caller
 * files an entry with entryAdded after a change, passing whether its text matches a keyword, and
 * the service replaces what it had recorded for that entry with its present state. The fixture
 * holds one service and one entry, and compares the three counts as a unit. Signal spies check
 * that observers are told of changes in value and not of repeated calls.
 */
#include "Transcript/TranscriptEntry.h"
#include "Transcript/TranscriptEntryService.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

struct Counts {
  std::int64_t unseen;
  std::int64_t keyword;
  std::int64_t inProgress;
  friend bool operator==(const Counts&, const Counts&) = default;
};

// GoogleTest finds this operator by argument lookup and prints readable counts when a comparison
// fails.
std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "{unseen " << c.unseen << ", keyword " << c.keyword << ", inProgress " << c.inProgress << "}";
}

class EntryServiceTest : public ::testing::Test {
 protected:
  TranscriptEntryService service;
  QUuid channel = QUuid::createUuid();
  TranscriptEntry entry{QUuid::createUuid(), TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(),
                        QStringLiteral("text"), channel};

  Counts counts() const {
    // The fallback of -1 tells a channel with no count at all from one whose count is 0.
    return {service.unseenEntryCounts().value(channel, -1), service.unseenKeywordCounts().value(channel, -1),
            service.inProgressCounts().value(channel, -1)};
  }
};

TEST_F(EntryServiceTest, FilingFollowsTheEntrysState) {
  struct Step {
    const char* what;
    bool inProgress;
    bool seen;
    bool keyword;
    Counts expected;
  };
  // One entry through its life; each step files it again, as the transcript does.
  const Step steps[] = {
      {"new partial", true, false, false, {0, 0, 1}},
      {"partial with keyword text is not a match yet", true, false, true, {0, 0, 1}},
      {"finished unseen with keyword", false, false, true, {1, 1, 0}},
      {"re-filed without a match keeps the recorded match", false, false, false, {1, 1, 0}},
      {"seen", false, true, false, {0, 0, 0}},
      {"unseen again after a text change, no match", false, false, false, {1, 0, 0}},
      {"back in progress", true, false, false, {0, 0, 1}},
  };
  // The steps depend on their order, since the service remembers the entry between them. A
  // recorded match survives being filed again without one while the entry stays unseen, but being
  // seen drops it: that is why the sixth step expects {1, 0, 0} and not {1, 1, 0}.
  for (const auto& step : steps) {
    entry.setInProgress(step.inProgress);
    entry.setHasBeenSeen(step.seen);
    service.entryAdded(entry, step.keyword);
    EXPECT_EQ(counts(), step.expected) << step.what;
  }
}

TEST_F(EntryServiceTest, RemovingFromAnUnknownChannelCreatesZeroCounts) {
  // Nothing was added for this channel, yet removal leaves its three counts at 0, not at the -1
  // that stands for missing.
  service.entryRemoved(entry);
  EXPECT_EQ(counts(), (Counts{0, 0, 0}));
  EXPECT_TRUE(service.unseenEntries().value(channel).isEmpty());
}

TEST_F(EntryServiceTest, RemovingAnUnheldEntryLeavesCountsAndObserversAlone) {
  service.entryAdded(entry, true);
  TranscriptEntry other(QUuid::createUuid(), TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(),
                        QStringLiteral("x"), channel);
  QSignalSpy unseenSpy(&service, &TranscriptEntryService::unseenEntryCountsChanged);
  QSignalSpy keywordSpy(&service, &TranscriptEntryService::unseenKeywordCountsChanged);
  // This entry shares the channel with the filed one but was never added, so the counts must not
  // be lowered on its behalf.
  service.entryRemoved(other);
  EXPECT_EQ(counts(), (Counts{1, 1, 0}));
  EXPECT_EQ(unseenSpy.count(), 0);
  EXPECT_EQ(keywordSpy.count(), 0);
}

TEST_F(EntryServiceTest, ResetLeavesEmptyMapsNotZeros) {
  service.entryAdded(entry, true);
  service.resetAll();
  // The channels themselves are dropped, unlike in entryRemoved, which leaves zeros behind.
  EXPECT_TRUE(service.unseenEntryCounts().isEmpty());
  EXPECT_TRUE(service.unseenKeywordCounts().isEmpty());
  EXPECT_TRUE(service.inProgressCounts().isEmpty());
  EXPECT_TRUE(service.unseenEntries().isEmpty());
}

TEST_F(EntryServiceTest, CountObserversHearOnlyRealChanges) {
  QSignalSpy unseenSpy(&service, &TranscriptEntryService::unseenEntryCountsChanged);
  service.entryAdded(entry, false);
  EXPECT_EQ(unseenSpy.count(), 1);
  service.entryAdded(entry, false);  // same state filed again
  EXPECT_EQ(unseenSpy.count(), 1);
}

TEST_F(EntryServiceTest, SameAutoClearOptionsNotifyNoObserver) {
  QSignalSpy spy(&service, &TranscriptEntryService::autoClearOptionsChanged);
  // A default-constructed value equals the options a new service starts with, so setting it is no
  // change.
  service.setAutoClearOptions(AutoClearOptions{});
  EXPECT_EQ(spy.count(), 0);
  service.setAutoClearOptions(AutoClearOptions{true, 30.0, true});
  EXPECT_EQ(spy.count(), 1);
}

}  // namespace
}  // namespace quorvel
