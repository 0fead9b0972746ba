/*
 * Checks the life of a single transcript entry: text changes, completion, being seen and reporting
 * to its delegate. Views call didAppear and didDisappear, which keep a count of showings, and a
 * shown entry becomes seen once its text has been stable for the seen delay. State changes take
 * effect at once, but the delegate hears of them from a task queued for later, so tests run the
 * queue before looking at reports. The SeenTiming tests replace the clock with one moved by hand,
 * which makes the limits exact to the millisecond.
 */
#include "Transcript/TranscriptEntry.h"
#include "Transcript/TranscriptEntryDelegate.h"
#include "TranscriptTestSupport.h"
#include "support/ManualMainThreadClock.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace quorvel {
namespace {

// Stores the entry's state at the moment a report arrives, which can differ from the state at the
// change that queued it.
class RecordingDelegate : public TranscriptEntryDelegate {
 public:
  void entryStateDidChange(TranscriptEntry& entry) override {
    reports.push_back({entry.inProgress(), entry.hasBeenSeen()});
  }
  struct Report {
    bool inProgress;
    bool seen;
  };
  std::vector<Report> reports;
};

TranscriptEntryPtr makeEntry(const QString& text = QStringLiteral("hello")) {
  return TranscriptEntry::create(TranscriptEntrySource::audio, QDateTime::currentDateTimeUtc(), text,
                                 QUuid::createUuid());
}

TEST(TranscriptEntry, SameTextChangesNothingAndKeepsSeenEntrySeen) {
  auto entry = makeEntry();
  entry->markSeen();
  QSignalSpy textSpy(entry.get(), &TranscriptEntry::textChanged);
  // Setting equal text must return before the step that makes an entry unseen; otherwise a
  // repeated result would bring back entries already read.
  entry->setText(QStringLiteral("hello"));
  EXPECT_TRUE(entry->hasBeenSeen());
  EXPECT_EQ(textSpy.count(), 0);
}

TEST(TranscriptEntry, SeenEntryWhoseTextChangesIsUnseenAndKeepsItsSeenDate) {
  auto entry = makeEntry();
  entry->markSeen();
  const auto seenDate = entry->seenDate();
  ASSERT_TRUE(seenDate.has_value());
  entry->setText(QStringLiteral("hello there"));
  EXPECT_FALSE(entry->hasBeenSeen());
  // The date of the first sighting is kept although the entry counts as unseen again.
  EXPECT_EQ(entry->seenDate(), seenDate);
  // No view is showing the entry, so there is nothing to wait for.
  EXPECT_FALSE(entry->isSeenTimerRunning());
}

TEST(TranscriptEntry, CompletingWhileShownMarksSeenAndStampsCompletionAfterSeen) {
  auto shown = makeEntry();
  shown->setSeenDelay(1h);  // only completion can make it seen here
  shown->setInProgress(true);
  shown->didAppear();
  shown->setInProgress(false);
  EXPECT_TRUE(shown->hasBeenSeen());
  ASSERT_TRUE(shown->seenDate() && shown->completeDate());
  // The entry is marked seen first and stamped complete after that. The two may fall in the same
  // millisecond, hence GE and not GT.
  EXPECT_GE(*shown->completeDate(), *shown->seenDate());
  EXPECT_FALSE(shown->isSeenTimerRunning());

  // An entry that no view shows gets its completion date without becoming seen.
  auto hidden = makeEntry();
  hidden->setInProgress(true);
  hidden->setInProgress(false);
  EXPECT_FALSE(hidden->hasBeenSeen());
  EXPECT_TRUE(hidden->completeDate().has_value());
}

TEST(TranscriptEntry, EntryCreatedFinishedHasNoCompleteDate) {
  auto entry = makeEntry();
  // A new entry is already finished, so this is no transition and stamps no date.
  entry->setInProgress(false);
  EXPECT_FALSE(entry->completeDate().has_value());
}

TEST(TranscriptEntry, DelegateHearsOfStateChangesOnlyInALaterTask) {
  RecordingDelegate delegate;
  auto entry = makeEntry();
  entry->setDelegate(&delegate);
  entry->setInProgress(true);
  entry->setInProgress(false);
  entry->markSeen();
  EXPECT_TRUE(delegate.reports.empty()) << "reports must never arrive inside the change";
  test::runQueuedReports();
  // Three changes, three reports, each seeing the entry as it is when the task runs.
  ASSERT_EQ(delegate.reports.size(), 3u);
  for (const auto& report : delegate.reports) {
    EXPECT_FALSE(report.inProgress);
    EXPECT_TRUE(report.seen);
  }
}

TEST(TranscriptEntry, DelegateClearedBeforeTheTaskRunsIsNotTold) {
  RecordingDelegate delegate;
  auto entry = makeEntry();
  entry->setDelegate(&delegate);
  entry->markSeen();
  // The delegate is looked up when the task runs, not when it is queued, so clearing it also
  // silences reports already waiting.
  entry->setDelegate(nullptr);
  test::runQueuedReports();
  EXPECT_TRUE(delegate.reports.empty());
}

TEST(TranscriptEntry, QueuedReportOfADestroyedEntryIsDropped) {
  RecordingDelegate delegate;
  auto entry = makeEntry();
  entry->setDelegate(&delegate);
  entry->markSeen();
  // This drops the last reference while a report is queued. The task must not keep the entry alive
  // or touch it afterwards.
  entry.reset();
  test::runQueuedReports();
  EXPECT_TRUE(delegate.reports.empty());
}

TEST(TranscriptEntry, DescriptionNamesChannelTextAndState) {
  const QUuid channel = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
  TranscriptEntry entry(QUuid::createUuid(), TranscriptEntrySource::typed, QDateTime::currentDateTimeUtc(),
                        QStringLiteral("the text"), channel);
  const QString description = entry.description();
  // The channel is printed in upper case without braces, although it was given in lower case with
  // them.
  EXPECT_TRUE(description.startsWith(
      QStringLiteral("TranscriptEntry\n    Channel: 0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\n    Date: ")));
  EXPECT_TRUE(description.contains(QStringLiteral("\n    Text: the text\n")));
  EXPECT_TRUE(description.endsWith(QStringLiteral("In Progress: false")));
}

// Seen timing on a clock the test moves, with the application's on-screen delay.
class SeenTiming : public ::testing::Test {
 protected:
  static constexpr auto kDelay = TranscriptEntry::kSeenDelay;
  test::ManualMainThreadClock clock;
  TranscriptEntryPtr entry = makeEntry();
  // The clock has to be set before didAppear, so that the seen timer starts on it.
  void SetUp() override { entry->setClock(clock); }
};

TEST_F(SeenTiming, ShownForTheDelayBecomesSeenThenAndNotBefore) {
  entry->didAppear();
  // One millisecond short of the delay is still unseen; the next one completes it.
  clock.advanceBy(kDelay - 1ms);
  EXPECT_FALSE(entry->hasBeenSeen());
  EXPECT_TRUE(entry->isSeenTimerRunning());
  clock.advanceBy(1ms);
  EXPECT_TRUE(entry->hasBeenSeen());
  // Equality is possible because the seen date is read from the same manual clock, which stands
  // still between advances.
  EXPECT_EQ(entry->seenDate(), clock.now());
  EXPECT_FALSE(entry->isSeenTimerRunning());
}

TEST_F(SeenTiming, HiddenBeforeTheDelayStaysUnseen) {
  entry->didAppear();
  clock.advanceBy(kDelay - 1ms);
  entry->didDisappear();
  EXPECT_FALSE(entry->isSeenTimerRunning());
  // Ten further delays pass to show that the timer was cancelled and not merely paused.
  clock.advanceBy(kDelay * 10);
  EXPECT_FALSE(entry->hasBeenSeen());
  EXPECT_FALSE(entry->seenDate().has_value());
}

// Showings are counted: two appearances and one disappearance leave 1, which keeps the timer, and
// the second disappearance brings 0, which stops it.
TEST_F(SeenTiming, TwoViewsKeepTheTimerUntilBothHide) {
  entry->didAppear();
  entry->didAppear();
  entry->didDisappear();
  EXPECT_TRUE(entry->isSeenTimerRunning());
  entry->didDisappear();
  EXPECT_FALSE(entry->isSeenTimerRunning());

  entry->didAppear();
  entry->didAppear();
  entry->didDisappear();
  clock.advanceBy(kDelay);
  EXPECT_TRUE(entry->hasBeenSeen());
}

TEST_F(SeenTiming, ChangingTextRestartsTheWait) {
  entry->didAppear();
  // Almost four full delays pass here, but each text change comes 1 ms before the timer would fire
  // and starts the wait again. After the last change the entry needs one more whole delay.
  for (int i = 0; i < 4; ++i) {
    clock.advanceBy(kDelay - 1ms);
    entry->setText(QStringLiteral("partial %1").arg(i));
  }
  clock.advanceBy(kDelay - 1ms);
  EXPECT_FALSE(entry->hasBeenSeen()) << "seen before the text had been stable for the delay";
  clock.advanceBy(1ms);
  EXPECT_TRUE(entry->hasBeenSeen());
}

TEST_F(SeenTiming, CompletingWhileShownStampsBothDatesOnTheClock) {
  entry->setInProgress(true);
  entry->didAppear();
  clock.advanceBy(kDelay / 2);
  // Completion does not wait for the timer: half the delay has passed and the entry is seen at
  // once.
  entry->setInProgress(false);
  EXPECT_TRUE(entry->hasBeenSeen());
  EXPECT_EQ(entry->seenDate(), clock.now());
  EXPECT_EQ(entry->completeDate(), clock.now());
}

// The application's clock is the event loop's: a shown entry becomes seen by itself.
TEST(TranscriptEntry, OnTheEventLoopsClockAShownEntryBecomesSeen) {
  auto entry = makeEntry();
  // No clock is set here, so real time decides. The short delay keeps the test quick, and the
  // entry cannot become seen before waitUntil lets the event loop run.
  entry->setSeenDelay(50ms);
  entry->didAppear();
  EXPECT_FALSE(entry->hasBeenSeen());
  ASSERT_TRUE(test::waitUntil([&] { return entry->hasBeenSeen(); }));
  EXPECT_FALSE(entry->isSeenTimerRunning());
}

TEST_F(SeenTiming, DidDisappearWithoutAppearIsNotCorrected) {
  entry->didDisappear();
  entry->didAppear();
  // The early disappearance took the count to -1, so the first appearance brings it to 0 and
  // starts no timer. The second one brings it to 1 and does.
  EXPECT_EQ(entry->showingCount(), 0);
  EXPECT_FALSE(entry->isSeenTimerRunning());
  entry->didAppear();
  EXPECT_TRUE(entry->isSeenTimerRunning());
}

}  // namespace
}  // namespace quorvel
