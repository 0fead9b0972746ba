/*
 * Checks the transcript as the owner of its entries: merging speech results into them, trimming,
 * keyword matching, clearing and automatic clearing. A result goes to the open entry of its
 * channel, or starts a new one if there is none. A new entry is filed with the entry service at
 * once, while later changes reach the service through the entry's delegate report, which is
 * queued; tests therefore call runQueuedReports before they read counts that depend on a change.
 * An entry that leaves the transcript loses its delegate, so late reports cannot bring its counts
 * back.
 */
#include "Transcript/Transcript.h"
#include "TranscriptTestSupport.h"
#include "support/LogCapture.h"
#include "support/ManualMainThreadClock.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quorvel {
namespace {

// Entry dates lie at a fixed point in the past, so tests can compare them exactly. Seen and
// completion dates come from a clock instead.
QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, Qt::UTC); }

class TranscriptTest : public ::testing::Test {
 protected:
  Transcript transcript;
  test::FakeKeywordSource keywords;
  QUuid channelA = QUuid::createUuid();
  QUuid channelB = QUuid::createUuid();

  // Feeds one recognition result the way a speech source would; inProgress is true for a partial
  // and false for the final one.
  void result(const QUuid& channel, const QString& text, bool inProgress, qint64 second = 0) {
    transcript.addOrUpdateEntry(at(second), text, inProgress, channel, TranscriptEntrySource::audio);
  }

  // Appends `count` finished entries of channelB.
  void fill(int count) {
    for (int i = 0; i < count; ++i) {
      transcript.append(TranscriptEntry::create(TranscriptEntrySource::typed, at(i), QStringLiteral("line"), channelB));
    }
  }

  // These helpers read a missing channel as 0. Tests that care whether the channel is gone look at
  // the map itself.
  std::int64_t unseen(const QUuid& channel) const {
    return transcript.entryService().unseenEntryCounts().value(channel, 0);
  }
  std::int64_t unseenWithKeyword(const QUuid& channel) const {
    return transcript.entryService().unseenKeywordCounts().value(channel, 0);
  }
  std::int64_t inProgress(const QUuid& channel) const {
    return transcript.entryService().inProgressCounts().value(channel, 0);
  }
};

TEST_F(TranscriptTest, PartialsThenFinalMakeOneEntryPublishedPerResult) {
  QSignalSpy published(&transcript, &Transcript::entryUpdated);
  result(channelA, "go", true, 1);
  result(channelA, "go for", true, 2);
  result(channelA, "go forward", false, 3);

  ASSERT_EQ(transcript.entries().size(), 1);
  const auto& entry = transcript.entries().front();
  EXPECT_EQ(entry->text(), "go forward");
  // The entry takes the date of its latest result, here the third, and not that of the first.
  EXPECT_EQ(entry->date(), at(3));
  EXPECT_FALSE(entry->inProgress());
  EXPECT_TRUE(entry->completeDate().has_value());
  // Each of the three results is published, and they all carry the same entry object, so a
  // listener can update in place.
  ASSERT_EQ(published.count(), 3);
  for (const auto& args : published) EXPECT_EQ(args.at(0).value<TranscriptEntryPtr>(), entry);

  // The finish is still a queued report here; until it runs, the service goes on counting the
  // entry as in progress.
  test::runQueuedReports();
  EXPECT_EQ(inProgress(channelA), 0);
  EXPECT_EQ(unseen(channelA), 1);

  // The next result of the channel starts a new entry.
  result(channelA, "ten", true, 4);
  EXPECT_EQ(transcript.entries().size(), 2);
}

// A partial result comes several times a second on a channel that hears speech: it is a debug
// line; adding an entry and finishing it are the info lines the log file keeps.
TEST_F(TranscriptTest, OnlyAddingAndFinishingAnEntryAreLoggedAtInfo) {
  // Captured lines have the form level|message, which lets the checks below compare both together.
  test::LogCapture log("Transcript");
  result(channelA, "go", true, 1);
  result(channelA, "go for", true, 2);
  result(channelA, "go forward", true, 3);
  result(channelA, "go forward ten", false, 4);
  const auto lines = log.entriesContaining("transcript entry.");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("info|Adding transcript entry.")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("debug|Updating transcript entry.")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("debug|Updating transcript entry.")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("info|Updating transcript entry.")) << lines[3];
}

TEST_F(TranscriptTest, FinalWithoutOpenEntryIsANewFinishedEntryWithoutCompleteDate) {
  result(channelA, "stop", false);
  ASSERT_EQ(transcript.entries().size(), 1);
  EXPECT_FALSE(transcript.entries().front()->inProgress());
  // The entry never went from in progress to finished, so it has no completion date. Automatic
  // clearing relies on this difference.
  EXPECT_FALSE(transcript.entries().front()->completeDate().has_value());
  // No queue has to run first: adding an entry files it immediately.
  EXPECT_EQ(unseen(channelA), 1);
}

TEST_F(TranscriptTest, ChannelsInterleaveWithoutTouchingEachOthersOpenEntry) {
  // Open entries are tracked per channel. If the last entry of the list were taken instead, the
  // third result would overwrite the text of channelB.
  result(channelA, "alpha", true);
  result(channelB, "bravo", true);
  result(channelA, "alpha one", true);
  result(channelB, "bravo two", false);
  result(channelA, "alpha one two", false);

  ASSERT_EQ(transcript.entries().size(), 2);
  EXPECT_EQ(transcript.entries()[0]->channelID(), channelA);
  EXPECT_EQ(transcript.entries()[0]->text(), "alpha one two");
  EXPECT_EQ(transcript.entries()[1]->channelID(), channelB);
  EXPECT_EQ(transcript.entries()[1]->text(), "bravo two");
}

TEST_F(TranscriptTest, UpdateKeepsTheSourceOfTheOpenEntry) {
  transcript.addOrUpdateEntry(at(0), "a", true, channelA, TranscriptEntrySource::audio);
  transcript.addOrUpdateEntry(at(1), "ab", false, channelA, TranscriptEntrySource::typed);
  // The source is fixed when the entry is created; the typed source of the second result is
  // ignored.
  EXPECT_EQ(transcript.entries().front()->source(), TranscriptEntrySource::audio);
}

TEST_F(TranscriptTest, LimitDropsTheOldestOnlyBeyondTheLimit) {
  // The maximum is one more than the limit: after this call and fill(1) the transcript holds
  // exactly kTranscriptMaximumHeldEntries and still drops nothing.
  fill(static_cast<int>(kTranscriptEntryLimit));
  const auto oldest = transcript.entries().front();
  fill(1);  // 3000 held: nothing removed
  EXPECT_EQ(static_cast<std::size_t>(transcript.entries().size()), kTranscriptMaximumHeldEntries);
  EXPECT_EQ(transcript.entries().front(), oldest);

  const auto second = transcript.entries()[1];
  fill(1);  // 3001 held: exactly the oldest goes
  EXPECT_EQ(static_cast<std::size_t>(transcript.entries().size()), kTranscriptMaximumHeldEntries);
  // Position in the list decides what goes, not the date: fill starts again at at(0), so the entry
  // just appended carries an earlier date than the new front and stays.
  EXPECT_EQ(transcript.entries().front(), second);
  EXPECT_EQ(oldest->delegate(), nullptr);

  test::runQueuedReports();
  // The count matches the held entries, so trimming also took the dropped entry out of the
  // service.
  EXPECT_EQ(unseen(channelB), static_cast<std::int64_t>(kTranscriptMaximumHeldEntries));
}

TEST_F(TranscriptTest, ResultAfterItsOpenEntryWasTrimmedStartsANewEntry) {
  result(channelA, "still talking", true);
  const auto open = transcript.entries().front();
  // The open entry plus limit + 1 others is one more than the maximum, so exactly the open entry
  // is dropped.
  fill(static_cast<int>(kTranscriptEntryLimit) + 1);
  ASSERT_NE(transcript.entries().front(), open);
  test::runQueuedReports();
  // The trimmed entry was still in progress, and its channel must not show an open entry forever.
  EXPECT_EQ(inProgress(channelA), 0);

  // The channel's open entry is gone from the list, so even a final result has to start a new one.
  result(channelA, "still talking more", false);
  EXPECT_EQ(transcript.entries().back()->channelID(), channelA);
  EXPECT_EQ(transcript.entries().back()->text(), "still talking more");
  EXPECT_EQ(open->text(), "still talking") << "a trimmed entry must not receive updates";
}

TEST_F(TranscriptTest, KeywordTable) {
  struct Case {
    const char* keyword;
    const char* text;
    bool matches;
  };
  // A keyword matches literally and without regard to case, and must not touch a letter, digit or
  // underscore on either side. So C++ is found before a space but not in C++11, and the dot in a.b
  // does not stand for any character. The inner space has to match exactly, so two spaces fail. An
  // empty keyword matches nothing.
  const Case cases[] = {
      {"fire", "Fire!", true},
      {"fire", "FIRE in the hole", true},
      {"Fire", "there is a fire", true},
      {"fire", "fireworks tonight", false},
      {"fire", "a campfire", false},
      {"fire", "fire_exit", false},
      {"fire truck", "send the fire truck now", true},
      {"fire truck", "send the fire  truck now", false},
      {"a.b", "see a.b here", true},
      {"a.b", "see axb here", false},
      {"C++", "we write C++ daily", true},
      {"C++", "we write C++11 daily", false},
      {"(x)", "value (x) set", true},
      {"café", "au CAFÉ ce soir", true},
      {"café", "cafés", false},
      {"caf\u00e9", "au cafe\u0301 ce soir", true},  // precomposed and decomposed: one word
      {"cafe\u0301", "au CAF\u00c9", true},
      {"", "anything at all", false},
  };
  transcript.setDataController(&keywords);
  for (const auto& c : cases) {
    // This replaces the channel's keywords, so a row is tested against its own keyword alone.
    keywords.setKeywords(channelA, {QString::fromUtf8(c.keyword)});
    TranscriptEntry entry(QUuid::createUuid(), TranscriptEntrySource::audio, at(0), QString::fromUtf8(c.text),
                          channelA);
    EXPECT_EQ(transcript.entryContainsKeyword(entry), c.matches) << c.keyword << " in " << c.text;
  }
}

TEST_F(TranscriptTest, KeywordMatchesOnlyFinishedTextOfAKnownChannel) {
  keywords.setKeywords(channelA, {"mayday"});
  TranscriptEntry entry(QUuid::createUuid(), TranscriptEntrySource::audio, at(0), "mayday mayday", channelA);
  EXPECT_FALSE(transcript.entryContainsKeyword(entry)) << "no data controller";

  transcript.setDataController(&keywords);
  // A partial may still change, so its text is not matched even though it contains the keyword.
  entry.setInProgress(true);
  EXPECT_FALSE(transcript.entryContainsKeyword(entry));
  entry.setInProgress(false);
  EXPECT_TRUE(transcript.entryContainsKeyword(entry));

  // The same text on a channel without keywords does not match: keywords belong to a channel and
  // not to the transcript.
  TranscriptEntry elsewhere(QUuid::createUuid(), TranscriptEntrySource::audio, at(0), "mayday", channelB);
  EXPECT_FALSE(transcript.entryContainsKeyword(elsewhere));
}

TEST_F(TranscriptTest, KeywordMatchIsCountedWhenTheEntryFinishes) {
  keywords.setKeywords(channelA, {"mayday"});
  transcript.setDataController(&keywords);
  result(channelA, "mayday", true);
  test::runQueuedReports();
  EXPECT_EQ(inProgress(channelA), 1);
  // The partial already contains the keyword, but it is filed as in progress and gives no match to
  // count.
  EXPECT_EQ(unseenWithKeyword(channelA), 0);

  result(channelA, "mayday mayday", false);
  test::runQueuedReports();
  EXPECT_EQ(inProgress(channelA), 0);
  EXPECT_EQ(unseen(channelA), 1);
  EXPECT_EQ(unseenWithKeyword(channelA), 1);

  // Seeing the entry lowers both counts, again through its queued report.
  transcript.markChannelSeen({channelA});
  test::runQueuedReports();
  EXPECT_EQ(unseen(channelA), 0);
  EXPECT_EQ(unseenWithKeyword(channelA), 0);
}

TEST_F(TranscriptTest, DataControllerIsHeldWeakly) {
  auto* controller = new test::FakeKeywordSource;
  controller->setKeywords(channelA, {"mayday"});
  transcript.setDataController(controller);
  // The transcript does not own the controller. After the delete it must read null instead of a
  // dangling pointer, and matching goes back to finding nothing.
  delete controller;
  EXPECT_EQ(transcript.dataController(), nullptr);
  TranscriptEntry entry(QUuid::createUuid(), TranscriptEntrySource::audio, at(0), "mayday", channelA);
  EXPECT_FALSE(transcript.entryContainsKeyword(entry));
}

TEST_F(TranscriptTest, ClearEntriesRemovesOnlyThoseChannelsAndSkipsNoOps) {
  result(channelA, "a", false);
  result(channelB, "b", false);
  test::runQueuedReports();
  QSignalSpy changed(&transcript, &Transcript::entriesChanged);

  transcript.clearEntries({QUuid::createUuid()});
  // Clearing a channel that has no entries must not make views rebuild the list.
  EXPECT_EQ(changed.count(), 0);

  transcript.clearEntries(QList<CommunicationChannel>{CommunicationChannel(channelA)});
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(transcript.entries().size(), 1);
  EXPECT_EQ(transcript.entries().front()->channelID(), channelB);
  // The removed entry leaves the counts at once, with no queued report needed, and the other
  // channel's count is untouched.
  EXPECT_EQ(unseen(channelA), 0);
  EXPECT_EQ(unseen(channelB), 1);
}

TEST_F(TranscriptTest, ClearingAllLeavesNoPhantomCounts) {
  // Three ways a removed entry could report late: a finish whose report is still queued,
  // a seen timer still running on a shown entry, and a text change by a holder.
  result(channelA, "open", true);
  const auto finishing = transcript.entries().back();
  result(channelB, "shown", true);
  const auto shown = transcript.entries().back();
  test::ManualMainThreadClock clock;
  // The manual clock must be in place before didAppear starts the timer, so that the timer can be
  // fired after the clearing.
  shown->setClock(clock);
  shown->didAppear();
  result(channelA, "open", false);  // queues a report

  transcript.clearAllEntries();
  EXPECT_TRUE(transcript.entries().isEmpty());
  // Taking away the delegate is what stops the late reports, since the test still holds the
  // entries and they go on changing.
  EXPECT_EQ(finishing->delegate(), nullptr);

  clock.advanceBy(TranscriptEntry::kSeenDelay);  // the seen timer fires and its report runs
  // This makes sure the timer really fired; without it the empty counts below would prove nothing.
  ASSERT_TRUE(shown->hasBeenSeen());
  finishing->setText("changed afterwards");
  test::runQueuedReports();

  // The maps must be empty, not zero: one late report would put the channel back into them.
  EXPECT_TRUE(transcript.entryService().unseenEntryCounts().isEmpty());
  EXPECT_TRUE(transcript.entryService().inProgressCounts().isEmpty());
  EXPECT_TRUE(transcript.entryService().unseenKeywordCounts().isEmpty());

  // A later result of the channel starts afresh.
  result(channelA, "new", false);
  EXPECT_EQ(transcript.entries().size(), 1);
}

TEST_F(TranscriptTest, MarkAllSeenStampsEveryEntry) {
  result(channelA, "a", false);
  result(channelB, "b", true);
  transcript.markAllSeen();
  for (const auto& entry : transcript.entries()) {
    EXPECT_TRUE(entry->hasBeenSeen());
    EXPECT_TRUE(entry->seenDate().has_value());
  }
  test::runQueuedReports();
  EXPECT_EQ(unseen(channelA), 0);
  // Seen and in progress are independent: the open entry is marked seen and is still counted as
  // open.
  EXPECT_EQ(inProgress(channelB), 1);
}

// Auto-clear decisions, with the transcript's clock moved past the entries' dates.
TEST_F(TranscriptTest, AutoClearTable) {
  struct Case {
    const char* what;
    bool onlyIfRead;
    bool seen;
    bool completed;  // went from in progress to finished
    bool stillOpen;
    int secondsLater;
    bool removed;
  };
  // An entry is due 30 s after it was seen or, if onlyIfRead is off, after it was completed. The
  // entries' own dates are far in the past and do not count, which is why the one created finished
  // and never seen stays. An entry still in progress stays even when seen.
  const Case cases[] = {
      {"seen long ago", true, true, false, false, 31, true},
      {"seen recently", true, true, false, false, 29, false},
      {"never seen, only if read", true, false, true, false, 31, false},
      {"never seen, completed long ago", false, false, true, false, 31, true},
      {"never seen, created finished", false, false, false, false, 31, false},
      {"still in progress and seen", false, true, false, true, 31, false},
  };
  for (const auto& c : cases) {
    Transcript t;
    t.entryService().setAutoClearOptions(AutoClearOptions{true, 30.0, c.onlyIfRead});
    // The entry starts open if it is to be completed or left open. Completing it needs a second
    // result, because that transition is what stamps the completion date.
    t.addOrUpdateEntry(at(0), "text", c.completed || c.stillOpen, channelA, TranscriptEntrySource::audio);
    if (c.completed) t.addOrUpdateEntry(at(0), "text", false, channelA, TranscriptEntrySource::audio);
    if (c.seen) t.markAllSeen();
    test::runQueuedReports();
    // Seen and completion dates were stamped with the present time just above, so moving the clock
    // on by 31 s or 29 s puts their age just over or just under the 30 s duration.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(c.secondsLater);
    // The moment is captured by value, so the clock stands still while the clearing decides.
    t.setClock([later] { return later; });

    t.performAutoClear();
    EXPECT_EQ(t.entries().isEmpty(), c.removed) << c.what;
    if (c.removed) {
      EXPECT_EQ(t.entryService().unseenEntryCounts().value(channelA), 0) << c.what;
    }
  }
}

TEST_F(TranscriptTest, AutoClearDisabledClearsNothingAndLeavesNoWait) {
  result(channelA, "a", false);
  transcript.markAllSeen();
  // A day later the seen entry would be long overdue, so it survives here because the option is
  // off.
  transcript.setClock([] { return QDateTime::currentDateTimeUtc().addDays(1); });
  transcript.entryService().setAutoClearOptions(AutoClearOptions{false, 30.0, true});
  transcript.scheduleAutoClear();
  EXPECT_FALSE(transcript.isAutoClearArmed());
  EXPECT_EQ(transcript.entries().size(), 1);
}

TEST_F(TranscriptTest, ScheduledAutoClearRunsAtOnceAndThenPeriodically) {
  QSignalSpy changed(&transcript, &Transcript::entriesChanged);
  transcript.entryService().setAutoClearOptions(AutoClearOptions{true, 0.1, true});
  // Scheduling performs one run immediately, while the transcript is still empty, and then arms
  // the wait for the next.
  transcript.scheduleAutoClear();
  EXPECT_TRUE(transcript.isAutoClearArmed());

  // Seen now, due 0.1 s later: a later run, not the one at scheduling, removes it.
  result(channelA, "read me", false);
  transcript.markAllSeen();
  // Real time passes here: the entry becomes due 0.1 s after it was seen, and the armed wait has
  // to notice without another call.
  ASSERT_TRUE(test::waitUntil([&] { return transcript.entries().isEmpty(); }));
  EXPECT_TRUE(transcript.isAutoClearArmed()) << "the wait re-arms after each run";

  // Turning it off cancels the pending wait for good.
  transcript.entryService().setAutoClearOptions(AutoClearOptions{false, 0.1, true});
  // New options take effect when scheduling is called again, which drops the old wait and arms
  // none if clearing is off.
  transcript.scheduleAutoClear();
  EXPECT_FALSE(transcript.isAutoClearArmed());
  result(channelA, "stays", false);
  transcript.markAllSeen();
  // Three times the duration is enough for a wait that was left behind to remove the entry.
  test::spinEventLoop(300ms);
  EXPECT_EQ(transcript.entries().size(), 1);
}

TEST_F(TranscriptTest, ZeroDurationDoesNotSpinTheMainThread) {
  transcript.entryService().setAutoClearOptions(AutoClearOptions{true, 0.0, true});
  QSignalSpy rearmed(&transcript, &Transcript::autoClearTaskChanged);
  transcript.scheduleAutoClear();
  test::spinEventLoop(Transcript::kMinimumAutoClearWait / 2);
  // The one signal comes from arming the wait in scheduleAutoClear. With a duration of 0 taken
  // literally, each run would arm the next at once and the count would climb during this half of
  // the minimum wait.
  EXPECT_EQ(rearmed.count(), 1) << "a zero wait must not re-arm before the minimum wait";
}

TEST_F(TranscriptTest, InitialEntriesAreHeldAsGivenAndTakeUpdates) {
  auto open = TranscriptEntry::create(TranscriptEntrySource::audio, at(0), "partial", channelA);
  open->setInProgress(true);
  Transcript seeded({open});
  // Entries passed to the constructor are not given a delegate, unlike those the transcript adds
  // itself.
  EXPECT_EQ(open->delegate(), nullptr);
  // The seeded entry is still found as the open one of its channel, so the result updates it
  // instead of adding a second.
  seeded.addOrUpdateEntry(at(1), "partial done", false, channelA, TranscriptEntrySource::audio);
  EXPECT_EQ(seeded.entries().size(), 1);
  EXPECT_EQ(open->text(), "partial done");
}

TEST_F(TranscriptTest, AppendingTheSameEntryTwiceKeepsOneCopy) {
  auto entry = TranscriptEntry::create(TranscriptEntrySource::typed, at(0), "hi", channelA);
  transcript.append(entry);
  // A second copy would be listed twice and would use up two places under the limit.
  transcript.append(entry);
  EXPECT_EQ(transcript.entries().size(), 1);
}

TEST_F(TranscriptTest, DestroyedTranscriptDetachesItsEntries) {
  TranscriptEntryPtr survivor;
  {
    Transcript shortLived;
    shortLived.addOrUpdateEntry(at(0), "x", true, channelA, TranscriptEntrySource::audio);
    // The shared pointer keeps the entry alive beyond the transcript, as a view holding it would.
    survivor = shortLived.entries().front();
    survivor->setInProgress(false);  // report queued while the transcript still exists
  }
  // Destruction has to clear the delegate, because the entry would otherwise report to an object
  // that no longer exists.
  EXPECT_EQ(survivor->delegate(), nullptr);
  test::runQueuedReports();  // must not reach the destroyed transcript
  SUCCEED();
}

}  // namespace
}  // namespace quorvel
