/*
 * Runs a TranscriptRowViewModel against the fake source and checks when it formats, what it shows
 * and how it counts visibility. Changes to an entry or the configuration reach the row through the
 * event loop, so tests change something and then wait for the outcome. didAppear and didDisappear
 * steer the work: a row off screen only notes that it is out of date, while a visible one starts
 * formatting passes and keeps its time label moving.
 */
#include "UI/Transcript/TranscriptRowViewModel.h"

#include "UI/Transcript/FakeTranscriptSource.h"
#include "support/ManualMainThreadClock.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::appendEntry;
using test::makeChannel;
using test::makeKeyword;

QVAutomation automation(const std::string& name, bool enabled, std::vector<std::string> keywords, bool message = true) {
  QVAutomation a;
  a.set_name(name);
  a.set_enable(enabled);
  // keywords is used only for a message trigger; with an empty list the loop does not run and no
  // trigger is set at all. The other branch ignores it.
  if (message) {
    for (const auto& k : keywords) a.mutable_trigger()->mutable_message_received()->mutable_filter()->add_filter_keywords(k);
  } else {
    a.mutable_trigger()->mutable_http_webhook()->set_path("/x");
  }
  return a;
}

TEST(TranscriptRowViewModel, AutomationSummaries) {
  const QList<QVAutomation> list{automation("Alarm", true, {"fire", "smoke"}), automation("Page", true, {"smoke", "Fire"}),
                                 automation("Off", false, {"off"}), automation("Hook", true, {}, false)};
  EXPECT_EQ(TranscriptRowViewModel::describeAutomations(list), "Alarm\nPage\nOff\nHook");
  // The description lists disabled automations too, but they give no keywords, so "off" is missing
  // here. The repeated "smoke" appears once, while "fire" and "Fire" both stay because the
  // comparison minds case.
  EXPECT_EQ(TranscriptRowViewModel::messageKeywords(list), (QStringList{"fire", "smoke", "Fire"}));
  EXPECT_EQ(TranscriptRowViewModel::describeAutomations({}), "");
}

struct RowFixture : ::testing::Test {
  test::FakeTranscriptSource source;
  CommunicationChannel channel = makeChannel("Alpha");
  RowFixture() {
    channel.keywords = {makeKeyword("fire")};
    SessionConfiguration config;
    config.setChannels({channel});
    source.config = config;
  }
  std::unique_ptr<TranscriptRowViewModel> row(const TranscriptEntryPtr& entry) {
    return std::make_unique<TranscriptRowViewModel>(&source, ViewableEntry(entry, channel), channel.id);
  }
};

TEST_F(RowFixture, OffScreenRowsNeverFormatAndCatchUpOnceWhenShown) {
  auto entry = appendEntry(source.realTranscript, channel.id, "start", true);
  auto vm = row(entry);
  EXPECT_EQ(vm->formattedTime(), "In progress");
  for (int i = 0; i < 100; ++i) {
    entry->setText(QString("fire %1").arg(i));
    // Running the event loop after each change gives every one of the 100 a chance to start a
    // pass, so the 0 below is not just the merging of a burst.
    test::spinEventLoop(0ms);
  }
  test::spinEventLoop(40ms);
  EXPECT_EQ(vm->formattingPassesStarted(), 0);
  EXPECT_EQ(vm->formattedText().text, "start");
  EXPECT_TRUE(vm->needsUpdateWhenVisible());

  vm->didAppear();
  EXPECT_TRUE(vm->pendingUpdate());
  ASSERT_TRUE(test::waitUntil([&] { return vm->formattedText().text == "fire 99"; }));
  EXPECT_TRUE(vm->formattedText().attributesAt(0).bold);
  EXPECT_EQ(vm->formattingPassesStarted(), 1);
}

TEST_F(RowFixture, BurstOnAVisibleRowGivesOnePass) {
  auto entry = appendEntry(source.realTranscript, channel.id, "a", true);
  auto vm = row(entry);
  vm->didAppear();
  ASSERT_TRUE(test::waitUntil([&] { return vm->lastFormattingPass().has_value(); }));
  // Taken after the first pass has finished, so only work caused by the burst is counted. No event
  // loop runs between the two setText calls, so the single pass reads "fire c" and "b" is skipped.
  const int before = vm->formattingPassesStarted();
  entry->setText("b");
  vm->scheduleUpdate();
  vm->scheduleUpdate();
  vm->scheduleUpdate();
  entry->setText("fire c");
  ASSERT_TRUE(test::waitUntil([&] { return vm->formattedText().text == "fire c"; }));
  test::spinEventLoop(60ms);
  EXPECT_EQ(vm->formattingPassesStarted(), before + 1) << "the follow-up finds nothing new";
}

TEST_F(RowFixture, TranslationToggleAndNewTranslations) {
  auto entry = appendEntry(source.realTranscript, channel.id, "hola");
  entry->setTranslatedText(QString("hello"));
  auto vm = row(entry);
  vm->didAppear();
  ASSERT_TRUE(test::waitUntil([&] { return vm->formattedText().text == "hello"; }));
  vm->toggleTranslation();
  ASSERT_TRUE(test::waitUntil([&] { return vm->formattedText().text == "hola"; }));
  entry->setTranslatedText(QString("hi"));
  test::spinEventLoop(60ms);
  EXPECT_EQ(vm->formattedText().text, "hola") << "the user's choice stands";
  entry->setTranslatedText(std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return !vm->translationAvailable(); }));
  vm->toggleTranslation();
  EXPECT_FALSE(vm->showTranslatedText()) << "no toggle without a translation";
  // The earlier switch to the original has lapsed with the removed translation, so a new one is
  // shown again without a toggle.
  entry->setTranslatedText(QString("hey"));
  ASSERT_TRUE(test::waitUntil([&] { return vm->formattedText().text == "hey"; }));
}

TEST_F(RowFixture, VisibilityReportsAreCountedAndBackInProgressClearsSeen) {
  auto entry = appendEntry(source.realTranscript, channel.id, "x");
  entry->markSeen();
  auto vm = row(entry);
  // A disappearance with no appearance before it is ignored, so the count does not fall below
  // zero.
  vm->didDisappear();
  EXPECT_EQ(vm->visibleCount(), 0);
  vm->didAppear();
  vm->didAppear();
  vm->didDisappear();
  // Two appearances less one disappearance leave 1, so the row is still visible; only the last
  // didDisappear brings it to 0 and stops the time label.
  EXPECT_EQ(vm->visibleCount(), 1);
  EXPECT_EQ(entry->showingCount(), 1);
  QCoreApplication::processEvents();  // the entry's queued reports
  EXPECT_TRUE(vm->hasBeenSeen());
  entry->setInProgress(true);
  ASSERT_TRUE(test::waitUntil([&] { return vm->isInProgress(); }));
  EXPECT_FALSE(vm->hasBeenSeen());
  EXPECT_EQ(vm->formattedTime(), "In progress");
  entry->setInProgress(false);
  ASSERT_TRUE(test::waitUntil([&] { return vm->formattedTime() == "Just now"; }));
  EXPECT_TRUE(vm->isTimeLabelArmed());
  vm->didDisappear();
  EXPECT_FALSE(vm->isTimeLabelArmed());
}

// Shown times move on when their wording changes, not a minute after they were last worked
// out, so an older entry never reads newer than the one after it.
TEST_F(RowFixture, RelativeTimesChangeWhenTheirWordingDoesAndStayInOrder) {
  test::ManualMainThreadClock clock;
  const auto now = clock.now();
  // The entries are 119.3 s and 59.3 s old, so both reach their next edge, 120 s and 60 s, after
  // 0.7 s. At 699 ms neither label may have moved; at 701 ms both must have.
  auto older = row(appendEntry(source.realTranscript, channel.id, "older", false, now.addMSecs(-119'300)));
  auto newer = row(appendEntry(source.realTranscript, channel.id, "newer", false, now.addMSecs(-59'300)));
  for (auto* vm : {older.get(), newer.get()}) {
    vm->setClock(clock);
    vm->didAppear();
  }
  EXPECT_EQ(older->formattedTime(), "1 minute ago");
  EXPECT_EQ(newer->formattedTime(), "Less than a minute ago");
  clock.advanceBy(699ms);
  EXPECT_EQ(older->formattedTime(), "1 minute ago");
  EXPECT_EQ(newer->formattedTime(), "Less than a minute ago");
  clock.advanceBy(2ms);  // the wordings turn 0.7 s on (the timer rounds up to the millisecond)
  EXPECT_EQ(older->formattedTime(), "2 minutes ago");
  EXPECT_EQ(newer->formattedTime(), "1 minute ago");
  EXPECT_TRUE(older->isTimeLabelArmed());
}

TEST_F(RowFixture, RenamedChannelShowsItsNewNameAndDeletedOneKeepsItsLook) {
  auto entry = appendEntry(source.realTranscript, channel.id, "x");
  auto vm = row(entry);
  SessionConfiguration config = source.config;
  CommunicationChannel renamed = channel;
  renamed.name = "Renamed";
  config.replaceItem(0, renamed);
  source.setConfiguration(config);
  ASSERT_TRUE(test::waitUntil([&] { return vm->resolvedChannel().name == "Renamed"; }));
  config.setChannels({});
  source.setConfiguration(config);
  // The fallback is the channel the row was made with, "Alpha", and not the last name it showed,
  // "Renamed".
  ASSERT_TRUE(test::waitUntil([&] { return vm->resolvedChannel().name == "Alpha"; }));
}

}  // namespace
}  // namespace quorvel
