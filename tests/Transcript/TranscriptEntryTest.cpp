#include "Transcript/TranscriptEntry.h"
#include "Transcript/TranscriptEntryDelegate.h"
#include "TranscriptTestSupport.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace quorvel {
namespace {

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
  EXPECT_EQ(entry->seenDate(), seenDate);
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
  EXPECT_GE(*shown->completeDate(), *shown->seenDate());
  EXPECT_FALSE(shown->isSeenTimerRunning());

  auto hidden = makeEntry();
  hidden->setInProgress(true);
  hidden->setInProgress(false);
  EXPECT_FALSE(hidden->hasBeenSeen());
  EXPECT_TRUE(hidden->completeDate().has_value());
}

TEST(TranscriptEntry, EntryCreatedFinishedHasNoCompleteDate) {
  auto entry = makeEntry();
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
  entry->setDelegate(nullptr);
  test::runQueuedReports();
  EXPECT_TRUE(delegate.reports.empty());
}

TEST(TranscriptEntry, QueuedReportOfADestroyedEntryIsDropped) {
  RecordingDelegate delegate;
  auto entry = makeEntry();
  entry->setDelegate(&delegate);
  entry->markSeen();
  entry.reset();
  test::runQueuedReports();
  EXPECT_TRUE(delegate.reports.empty());
}

TEST(TranscriptEntry, DescriptionNamesChannelTextAndState) {
  const QUuid channel = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
  TranscriptEntry entry(QUuid::createUuid(), TranscriptEntrySource::typed, QDateTime::currentDateTimeUtc(),
                        QStringLiteral("the text"), channel);
  const QString description = entry.description();
  EXPECT_TRUE(description.startsWith(
      QStringLiteral("TranscriptEntry\n    Channel: 0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\n    Date: ")));
  EXPECT_TRUE(description.contains(QStringLiteral("\n    Text: the text\n")));
  EXPECT_TRUE(description.endsWith(QStringLiteral("In Progress: false")));
}

// Seen timing on the real event loop, with the on-screen delay shortened.
class SeenTiming : public ::testing::Test {
 protected:
  static constexpr auto kDelay = 150ms;
  TranscriptEntryPtr entry = makeEntry();
  void SetUp() override { entry->setSeenDelay(kDelay); }
};

TEST_F(SeenTiming, ShownLongEnoughBecomesSeen) {
  QElapsedTimer shownFor;
  shownFor.start();
  entry->didAppear();
  ASSERT_TRUE(test::waitUntil([&] { return entry->hasBeenSeen(); }, 5s));
  EXPECT_GE(shownFor.elapsed(), kDelay.count());
  EXPECT_TRUE(entry->seenDate().has_value());
  EXPECT_FALSE(entry->isSeenTimerRunning());
}

TEST_F(SeenTiming, HiddenBeforeTheDelayStaysUnseen) {
  entry->didAppear();
  entry->didDisappear();
  EXPECT_FALSE(entry->isSeenTimerRunning());
  test::spinEventLoop(kDelay * 2);
  EXPECT_FALSE(entry->hasBeenSeen());
  EXPECT_FALSE(entry->seenDate().has_value());
}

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
  EXPECT_TRUE(test::waitUntil([&] { return entry->hasBeenSeen(); }, 5s));
}

TEST_F(SeenTiming, ChangingTextRestartsTheWait) {
  entry->didAppear();
  QElapsedTimer sinceLastChange;
  sinceLastChange.start();
  for (int i = 0; i < 4; ++i) {
    test::spinEventLoop(kDelay / 3);
    // On a slow machine the delay may pass between two changes; the timer allows that,
    // and a change after it would leave the entry unseen with no timer, so stop there.
    if (entry->hasBeenSeen()) break;
    entry->setText(QStringLiteral("partial %1").arg(i));
    sinceLastChange.start();
  }
  ASSERT_TRUE(test::waitUntil([&] { return entry->hasBeenSeen(); }, 5s));
  EXPECT_GE(sinceLastChange.elapsed(), kDelay.count()) << "seen before the text had been stable for the delay";
}

TEST_F(SeenTiming, DidDisappearWithoutAppearIsNotCorrected) {
  entry->didDisappear();
  entry->didAppear();
  EXPECT_EQ(entry->showingCount(), 0);
  EXPECT_FALSE(entry->isSeenTimerRunning());
  entry->didAppear();
  EXPECT_TRUE(entry->isSeenTimerRunning());
}

}  // namespace
}  // namespace quorvel
