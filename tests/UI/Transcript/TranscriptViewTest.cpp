/*
 * Exercises the transcript view from its model up to its painted widgets, against a fake source
 * whose realTranscript the tests fill and whose clearedItems, markedItems and sentTexts record the
 * commands that reached it. Entries added there become rows in a TranscriptViewModel, which a
 * TranscriptPane shows for the item selected in its LocalTranscriptWindowState. Row updates,
 * scrolling and seen marks land on later turns of the event loop, so tests wait for a condition
 * before relying on it. Where nothing should happen, they let the loop run for a fixed time first.
 * The scroll queue is tested apart, on a manual clock that makes its pauses exact.
 */
#include "Transcript/TranscriptLimits.h"
#include "UI/Helpers/AppearanceManager.h"
#include "UI/Transcript/TranscriptCommandHandler.h"
#include "UI/Transcript/TranscriptCommands.h"
#include "UI/Transcript/TranscriptPane.h"
#include "UI/Transcript/TranscriptRowDelegate.h"
#include "UI/Transcript/TranscriptViewModel.h"

#include "UI/Transcript/FakeTranscriptSource.h"
#include "support/ManualMainThreadClock.h"
#include "support/TestSupport.h"

#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <QApplication>
#include <cmath>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::appendEntry;
using test::makeChannel;
using test::makeKeyword;

// Callers assert on the result, so that code indexing into rows is not reached while there are
// still too few of them.
bool waitFor(const std::function<bool()>& condition) { return test::waitUntil(condition); }

// Two channels A and B and a group G of both.
struct Fixture {
  test::FakeTranscriptSource source;
  // Alpha alone is made with the extra true, and TypingChannelsAndTypedText expects it to be the
  // one channel offered for typing.
  CommunicationChannel a = makeChannel("Alpha", true);
  CommunicationChannel b = makeChannel("Bravo");
  CommunicationGroup group{QUuid::createUuid()};
  Fixture() {
    group.name = "Both";
    group.channels = {a.id, b.id};
    SessionConfiguration config;
    // The order matters to tests that address items by position: Alpha is 1, Bravo is 2 and the
    // group comes third.
    config.setChannels({a, b, group});
    source.config = config;
  }
};

// A group's rows follow the order of the entries, not of the channels, and a row object outlives
// both new entries and a change of selection.
TEST(TranscriptViewModel, GroupRowsInterleaveAndRowsAreReusedById) {
  Fixture f;
  auto e1 = appendEntry(f.source.realTranscript, f.a.id, "one");
  auto e2 = appendEntry(f.source.realTranscript, f.b.id, "two");
  auto e3 = appendEntry(f.source.realTranscript, f.a.id, "three");
  TranscriptViewModel model;
  model.setSelection(f.group.id);
  model.setDataSource(&f.source);
  ASSERT_TRUE(waitFor([&] { return model.entryRows().size() == 3; }));
  EXPECT_EQ(model.entryRows()[1]->id(), e2->id());
  // A copy of the row pointers, so the checks below compare object identity and would catch rows
  // rebuilt with equal content.
  const auto before = model.entryRows();

  appendEntry(f.source.realTranscript, f.b.id, "four");
  ASSERT_TRUE(waitFor([&] { return model.entryRows().size() == 4; }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(model.entryRows()[i], before[i]);

  // Narrowing from the group to Alpha leaves "one" and "three"; the row of "one" must be the same
  // object as before.
  model.setSelection(f.a.id);
  ASSERT_TRUE(waitFor([&] { return model.entryRows().size() == 2; }));
  EXPECT_EQ(model.entryRows()[0], before[0]) << "the member's rows are kept";
  // The kept row still reports the group it was first shown under, although the model's selection
  // is now Alpha. Code that reads selectedItemID from a reused row must expect this.
  EXPECT_EQ(model.entryRows()[0]->selectedItemID(), f.group.id);
  EXPECT_EQ(model.title(), "Alpha");
  EXPECT_TRUE(model.containsChannel(f.a.id));
  EXPECT_FALSE(model.containsChannel(f.b.id));
}

TEST(TranscriptViewModel, WithoutSelectionNoRowsAndTheProductName) {
  Fixture f;
  appendEntry(f.source.realTranscript, f.a.id, "one");
  TranscriptViewModel model;
  model.setDataSource(&f.source);
  // There is no condition to wait for when nothing should arrive, so the loop runs for a while to
  // give an unwanted update the chance to show up.
  test::spinEventLoop(20ms);
  EXPECT_TRUE(model.entryRows().isEmpty());
  EXPECT_EQ(model.title(), "Quorvel");
  EXPECT_TRUE(model.selectedChannels().isEmpty());
}

TEST(TranscriptViewModel, AutoScrollTargetIsTheFirstUnseenRow) {
  Fixture f;
  auto e1 = appendEntry(f.source.realTranscript, f.a.id, "one");
  auto e2 = appendEntry(f.source.realTranscript, f.a.id, "two");
  appendEntry(f.source.realTranscript, f.a.id, "three");
  // With "one" seen and two entries unseen, the expected target "two" differs from both the oldest
  // and the newest entry, so neither can pass by accident.
  e1->markSeen();
  TranscriptViewModel model;
  // The source is set before the selection here and after it in the group test; the model has to
  // cope with either order.
  model.setDataSource(&f.source);
  model.setSelection(f.a.id);
  ASSERT_TRUE(waitFor([&] { return model.autoScrollEntryID() == e2->id(); }));
}

TEST(TranscriptCommands, DynamicTargetsResolveByNameThenPosition) {
  Fixture f;
  CommunicationGroup named2{QUuid::createUuid()};
  named2.name = "Alpha";  // a group of the same name after the channel
  SessionConfiguration config = f.source.config;
  // Names match without regard to case and must belong to a channel, so "Both" gives nothing.
  // Otherwise the text is a position counted from 1: "2" and "+2" give Bravo, "3" gives nothing
  // because the group stands there, and "0" and "-1" are out of range. A leading space, a decimal
  // point or a number too large for 64 bits is rejected, not trimmed, rounded or wrapped.
  const QList<std::pair<QString, std::optional<QUuid>>> cases{
      {"alpha", f.a.id}, {"BRAVO", f.b.id}, {"Both", std::nullopt}, {"2", f.b.id},  {"+2", f.b.id},
      {"1", f.a.id},     {"3", std::nullopt}, {"0", std::nullopt},  {"-1", std::nullopt},
      {" 2", std::nullopt}, {"2.0", std::nullopt}, {"99999999999999999999", std::nullopt}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(resolveDynamicChannel(config, text), expected) << text.toStdString();
}

// Two panes share one command centre and one handler. If each view acted on a transcript command
// itself, the source would record it once per window.
TEST(TranscriptCommands, TranscriptCommandsActOnceWhateverTheNumberOfWindows) {
  Fixture f;
  appendEntry(f.source.realTranscript, f.a.id, "one");
  TranscriptCommandCenter commands;
  // The handler's callback captures this by reference, so a later change to it alters what
  // "selected" means for the next command.
  std::optional<QUuid> frontSelection = f.b.id;
  TranscriptCommandHandler handler(&f.source, &commands, [&] { return frontSelection; });
  LocalTranscriptWindowState w1, w2;
  w1.setSelection(f.a.id);
  w2.setSelection(f.b.id);
  TranscriptPane p1(&f.source, &w1), p2(&f.source, &w2);
  p1.transcriptView()->setCommands(&commands, &handler);
  p2.transcriptView()->setCommands(&commands, &handler);
  p1.show();
  p2.show();

  // Of the five clear signals, two count: the explicit Alpha, then "selected", which resolves to
  // Bravo. An unknown name, a payload of the wrong command type and an empty QVariant must each be
  // ignored, which leaves exactly Alpha and Bravo in that order.
  emit commands.clearTranscriptAction(QVariant::fromValue(ClearTranscriptCommand{ChannelTarget::item(f.a.id)}));
  emit commands.clearTranscriptAction(QVariant::fromValue(ClearTranscriptCommand{ChannelTarget::selected()}));
  emit commands.clearTranscriptAction(QVariant::fromValue(ClearTranscriptCommand{ChannelTarget::dynamic("nobody")}));
  emit commands.clearTranscriptAction(QVariant::fromValue(MarkTranscriptAsReadCommand{ChannelTarget::all()}));
  emit commands.clearTranscriptAction(QVariant());
  EXPECT_EQ(f.source.clearedItems, (std::vector<QUuid>{f.a.id, f.b.id}));

  // "2" is no channel's name, so it falls through to the position and reaches Bravo, once despite
  // the two panes.
  emit commands.markTranscriptAsReadAction(QVariant::fromValue(MarkTranscriptAsReadCommand{ChannelTarget::dynamic("2")}));
  ASSERT_EQ(f.source.markedItems.size(), 1u);
  EXPECT_EQ(f.source.markedItems[0], f.b.id);

  // Sent text reaches the data controller whatever window is in front; it resolves "selected".
  frontSelection.reset();
  emit commands.sendTextToChannelAction(QVariant::fromValue(SendTextToChannelCommand{ChannelTarget::selected(), "hi"}));
  ASSERT_EQ(f.source.sentTexts.size(), 1u) << "no transcript window in front: the text is still sent";
  EXPECT_TRUE(std::holds_alternative<ChannelTarget::Selected>(f.source.sentTexts[0].second.value));
}

// Unlike clearing or marking as read, font size and scrolling belong to a window, so both views
// hear the signal and the one behind must leave its state alone.
TEST(TranscriptCommands, WindowCommandsActInTheFrontmostWindowOnly) {
  Fixture f;
  TranscriptCommandCenter commands;
  LocalTranscriptWindowState front, back;
  back.setFrontmost(false);
  // 63 is below 64, so one more step of 2 is allowed and gives 65. The limit decides whether a
  // step is taken and does not clamp its result.
  front.setFontSize(63);
  back.setFontSize(20);
  TranscriptPane p1(&f.source, &front), p2(&f.source, &back);
  // No handler is passed: these commands work through the view and its window state alone.
  p1.transcriptView()->setCommands(&commands, nullptr);
  p2.transcriptView()->setCommands(&commands, nullptr);
  emit commands.increaseFontSizeAction();
  EXPECT_EQ(front.fontSize(), 65);
  EXPECT_EQ(back.fontSize(), 20);
  emit commands.increaseFontSizeAction();
  EXPECT_EQ(front.fontSize(), 65) << "no step at or above 64";
  front.setKeepCurrent(true);
  // Scrolling up gives up following the newest entry, while the rear window keeps its setting.
  // Scrolling to the current entry turns following on again.
  emit commands.scrollTranscriptUpAction();
  EXPECT_FALSE(front.keepCurrent());
  EXPECT_TRUE(back.keepCurrent());
  emit commands.scrollTranscriptCurrentAction();
  EXPECT_TRUE(front.keepCurrent());
}

// The queue takes one request, pauses for kPause, then takes the newest one sent meanwhile. A
// burst therefore costs at most one scroll now and one after the pause.
TEST(ScrollRequestQueue, BurstsCollapseAndKeepCurrentOffDropsPending) {
  test::ManualMainThreadClock clock;
  ScrollRequestQueue queue;
  queue.setClock(clock);
  bool keep = true;
  int scrolls = 0;
  // The first callback is asked when a request is due to be taken, not when it is sent, which is
  // why changing keep after a send still has an effect below.
  queue.start([&] { return keep; }, [&](const ScrollRequest&) { ++scrolls; });
  for (int i = 0; i < 20; ++i) queue.send(ScrollRequest::toBottom(true));
  EXPECT_EQ(scrolls, 0) << "taken on a later turn";
  // Advancing by zero runs what is already due without letting any of the pause elapse.
  clock.advanceBy(0ms);
  EXPECT_EQ(scrolls, 1) << "all twenty sent before the first was taken";
  EXPECT_TRUE(queue.isPausing());
  EXPECT_FALSE(queue.pending());
  clock.advanceBy(ScrollRequestQueue::kPause);
  EXPECT_FALSE(queue.isPausing());

  queue.send(ScrollRequest::toBottom(true));
  clock.advanceBy(0ms);
  EXPECT_EQ(scrolls, 2);
  ASSERT_TRUE(queue.isPausing());
  // Sent during the pause, these twenty replace one another as the single pending request. It
  // stays untaken at kPause - 1ms and is taken on the last millisecond, moving the count from 2 to
  // 3.
  for (int i = 0; i < 20; ++i) queue.send(ScrollRequest::toBottom(true));
  clock.advanceBy(ScrollRequestQueue::kPause - 1ms);
  EXPECT_EQ(scrolls, 2) << "the newest waits for the pause";
  EXPECT_TRUE(queue.pending());
  clock.advanceBy(1ms);
  EXPECT_EQ(scrolls, 3) << "one in progress plus the newest pending";
  clock.advanceBy(ScrollRequestQueue::kPause);
  EXPECT_FALSE(queue.isPausing());
  EXPECT_FALSE(queue.pending());

  queue.send(ScrollRequest::toBottom(true));
  // The queue is idle at this point, so the request would be taken on the next turn; switching
  // keep off first makes the queue drop it.
  keep = false;
  clock.advanceBy(ScrollRequestQueue::kPause * 2);
  EXPECT_EQ(scrolls, 3);
  queue.stop();
  // keep is on again, so the unchanged count can be put down to stop() and not to the callback.
  keep = true;
  queue.send(ScrollRequest::toBottom(true));
  clock.advanceBy(ScrollRequestQueue::kPause * 2);
  EXPECT_EQ(scrolls, 3) << "nothing is taken after stop";
}

class TranscriptViewFixture : public ::testing::Test {
 protected:
  Fixture f;
  LocalTranscriptWindowState window;
  // Declared last so that it is destroyed first: the pane holds pointers to the source and the
  // window state above it.
  std::unique_ptr<TranscriptPane> pane;

  // Returns void because the fatal ASSERT_ macros need that. Waiting for exposure matters, as the
  // tests go on to check visibility, scroll positions and pixels. Tests call it before or after
  // filling the transcript, depending on whether they study live or existing rows.
  void show(int height = 300) {
    window.setSelection(f.group.id);
    pane = std::make_unique<TranscriptPane>(&f.source, &window);
    pane->resize(500, height);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  }
  QScrollBar* bar() { return pane->transcriptView()->list()->verticalScrollBar(); }
};

TEST_F(TranscriptViewFixture, RowsFollowALiveTranscriptAndKeepCurrentFollowsTheNewest) {
  show();
  for (int i = 0; i < 40; ++i) appendEntry(f.source.realTranscript, i % 2 ? f.a.id : f.b.id, QString("line %1").arg(i));
  auto* model = pane->transcriptView()->model();
  ASSERT_TRUE(waitFor([&] { return model->rowCount() == 40; }));
  // Requiring a maximum above zero keeps this from passing before layout, when value and maximum
  // are both 0.
  ASSERT_TRUE(waitFor([&] { return bar()->maximum() > 0 && bar()->value() == bar()->maximum(); }));
  EXPECT_EQ(model->index(39).data(Qt::DisplayRole).toString(), "line 39");

  // A partial result updates its row in place, without a new row.
  auto live = appendEntry(f.source.realTranscript, f.a.id, "partial", true);
  // Waiting for the row before changing its text makes sure the change arrives as an update to a
  // row that is already there, at index 40 of 41.
  ASSERT_TRUE(waitFor([&] { return model->rowCount() == 41; }));
  live->setText("partial result grows");
  ASSERT_TRUE(waitFor([&] { return model->index(40).data(Qt::DisplayRole).toString() == "partial result grows"; }));
  EXPECT_EQ(model->rowCount(), 41);
  ASSERT_TRUE(waitFor([&] { return bar()->value() == bar()->maximum(); }));

  // A wheel scroll by hand stops following.
  auto* viewport = pane->transcriptView()->list()->viewport();
  // An angle delta of 240 is two wheel notches of 120, and a positive value scrolls towards older
  // rows. sendEvent delivers it synchronously, so keepCurrent can be checked straight afterwards.
  QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  EXPECT_FALSE(window.keepCurrent());
  ASSERT_TRUE(waitFor([&] { return bar()->value() < bar()->maximum(); }));
  const int held = bar()->value();
  appendEntry(f.source.realTranscript, f.a.id, "more");
  ASSERT_TRUE(waitFor([&] { return model->rowCount() == 42; }));
  // The new row is already in the model; this leaves time for a scroll that should not come.
  test::spinEventLoop(100ms);
  EXPECT_EQ(bar()->value(), held) << "no automatic scroll while not keeping current";
  EXPECT_TRUE(pane->transcriptView()->jumpToLatestButton()->isVisible());

  pane->transcriptView()->jumpToLatestButton()->click();
  EXPECT_TRUE(window.keepCurrent());
  ASSERT_TRUE(waitFor([&] { return bar()->value() == bar()->maximum(); }));
}

// The transcript is filled to the limit before the pane exists, so each later entry makes rows
// leave at the front while others are added at the end.
TEST_F(TranscriptViewFixture, AtTheEntryLimitOldRowsLeaveAndTheNewestStaysInView) {
  for (std::size_t i = 0; i < kTranscriptEntryLimit; ++i) {
    appendEntry(f.source.realTranscript, i % 2 ? f.a.id : f.b.id, QString("old %1").arg(i));
  }
  show();
  auto* model = pane->transcriptView()->model();
  ASSERT_TRUE(waitFor([&] { return model->rowCount() == int(kTranscriptEntryLimit); }));
  ASSERT_TRUE(waitFor([&] { return bar()->maximum() > 0 && bar()->value() == bar()->maximum(); }));

  // Each new utterance pushes the oldest entry out while the rows on screen are tracked.
  TranscriptEntryPtr newest;
  for (int i = 0; i < 30; ++i) {
    newest = appendEntry(f.source.realTranscript, i % 2 ? f.a.id : f.b.id, QString("new %1").arg(i), true);
    // Lets the view pick up the row at its first text, so that the growth and the finish below
    // reach a row it is already tracking.
    test::spinEventLoop(0ms);
    newest->setText(QString("new %1 grows").arg(i));
    newest->setInProgress(false);
    test::spinEventLoop(1ms);
  }
  ASSERT_TRUE(waitFor([&] { return model->index(model->rowCount() - 1).data(Qt::DisplayRole) == "new 29 grows"; }));
  // The bound is the held maximum, not the limit the transcript was filled to. That "old 0" has
  // gone shows that rows did leave at the front.
  EXPECT_LE(model->rowCount(), int(kTranscriptMaximumHeldEntries));
  EXPECT_NE(model->index(0).data(Qt::DisplayRole).toString(), "old 0");
  ASSERT_TRUE(waitFor([&] { return pane->viewModel()->visibleEntryIDs().contains(newest->id()); }));
  EXPECT_TRUE(window.keepCurrent());
}

TEST_F(TranscriptViewFixture, GrowingLiveRowsKeepTheirHeightsAtTheEntryLimit) {
  for (std::size_t i = 0; i < kTranscriptEntryLimit; ++i) {
    appendEntry(f.source.realTranscript, i % 2 ? f.a.id : f.b.id, QString("old %1").arg(i));
  }
  // Tall enough for the newest row under the toolbar and above the message field.
  show(500);
  auto* view = pane->transcriptView();
  ASSERT_TRUE(waitFor([&] { return view->model()->rowCount() == int(kTranscriptEntryLimit); }));

  // Partial results grow over several lines while utterances start and finish, so rows
  // change height while the list is measuring them and old rows leave at the front.
  QString words;
  // Steps 0 to 8 of every ten send partial text and step 9 finishes the utterance and clears the
  // words. Forty steps give four utterances per channel, the last one running from word30 to
  // word39.
  for (int step = 0; step < 40; ++step) {
    words += QString(" word%1 and some more text").arg(step);
    for (const QUuid& channel : {f.a.id, f.b.id}) {
      f.source.realTranscript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), words, step % 10 != 9, channel,
                                               TranscriptEntrySource::audio);
    }
    if (step % 10 == 9) words.clear();
    test::spinEventLoop(20ms);
  }
  auto* list = view->list();
  // A plain QModelIndex does not follow its row when rows are removed, so it is taken after the
  // last update has been sent.
  const int last = view->model()->rowCount() - 1;
  const QModelIndex newest = view->model()->index(last);
  ASSERT_TRUE(waitFor([&] { return newest.data(Qt::DisplayRole).toString().contains("word39"); }));
  // What a person sees once the list has laid out the last change (its formatting pass ends
  // on a pool thread, and the layout follows on a later turn of the event loop): the newest
  // row fully on screen, as tall as its text needs.
  const auto needed = [&] {
    // Asks the delegate afresh at the current viewport width. Comparing this with the height the
    // list really gave the row exposes a height kept from an earlier, shorter text.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, list->viewport()->width(), 0);
    return view->delegate()->sizeHint(option, newest).height();
  };
  const bool settled = waitFor([&] {
    const QRect rect = list->visualRect(newest);
    return rect.isValid() && list->viewport()->rect().contains(rect) && rect.height() == needed();
  });
  EXPECT_TRUE(settled) << "shown " << list->visualRect(newest).height() << " px high, needs " << needed()
                       << ", on screen: " << list->viewport()->rect().contains(list->visualRect(newest));
  // Proves that the newest text did wrap; had it stayed on one line, the height check above would
  // say nothing about growth.
  EXPECT_GT(list->visualRect(newest).height(), list->visualRect(view->model()->index(0)).height());
}

// What is on screen (the window's own pixels, painted row by row as rows change) against the
// pane drawn afresh.
bool screenShowsAFreshDrawing(QWidget* pane) {
  // grabWindow reads what the screen holds, while grab() makes the widget paint itself again. Both
  // become RGB32 so that the comparison is about pixels and not image formats. An empty screen
  // grab counts as a failure.
  const QImage onScreen = pane->screen()->grabWindow(pane->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage fresh = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return !onScreen.isNull() && onScreen == fresh;
}

TEST_F(TranscriptViewFixture, LiveRowsOnScreenMatchAFreshDrawingAndAHeldViewKeepsItsPlace) {
  for (std::size_t i = 0; i < kTranscriptEntryLimit; ++i) {
    appendEntry(f.source.realTranscript, i % 2 ? f.a.id : f.b.id, QString("old %1").arg(i));
  }
  show(400);
  auto* view = pane->transcriptView();
  auto* list = view->list();
  ASSERT_TRUE(waitFor([&] { return view->model()->rowCount() == int(kTranscriptEntryLimit); }));
  ASSERT_TRUE(waitFor([&] { return bar()->maximum() > 0 && bar()->value() == bar()->maximum(); }));

  // Partial results that wrap onto new lines, utterances that finish and old rows leaving.
  auto speak = [&](int steps) {
    QString words;
    for (int step = 0; step < steps; ++step) {
      words += QString(" word%1 and more").arg(step);
      for (const QUuid& channel : {f.a.id, f.b.id}) {
        // Each utterance spans six steps, the sixth finishing it. Calls with 24 and 12 steps thus
        // end with nothing in progress, after four and two utterances per channel.
        f.source.realTranscript.addOrUpdateEntry(QDateTime::currentDateTimeUtc(), words, step % 6 != 5, channel,
                                                 TranscriptEntrySource::audio);
      }
      if (step % 6 == 5) words.clear();
      test::spinEventLoop(20ms);
    }
  };
  speak(24);
  ASSERT_TRUE(waitFor([&] { return bar()->value() == bar()->maximum(); })) << "keep-current follows the newest";
  EXPECT_TRUE(waitFor([&] { return screenShowsAFreshDrawing(pane.get()); }));

  // Scrolled back by hand, the rows on screen stay where they are while old rows leave.
  QWheelEvent wheel(QPointF(50, 50), list->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 480),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(list->viewport(), &wheel);
  ASSERT_FALSE(window.keepCurrent());
  // Lets the wheel scroll settle before the position to be held is recorded.
  test::spinEventLoop(50ms);
  const QModelIndex held = list->indexAt(QPoint(10, 100));
  ASSERT_TRUE(held.isValid());
  // Row numbers shift as old rows leave at the front, so the row is remembered by its entry id and
  // looked up again after more speech.
  const QUuid heldID = held.data(TranscriptListModel::EntryIdRole).toUuid();
  const int heldTop = list->visualRect(held).top();
  speak(12);
  const int row = view->model()->rowOf(heldID);
  // A negative row would mean that the held entry itself had left, and the position check below
  // would have nothing to measure.
  ASSERT_GE(row, 0);
  EXPECT_EQ(list->visualRect(view->model()->index(row)).top(), heldTop);
  EXPECT_FALSE(window.keepCurrent());
  EXPECT_TRUE(waitFor([&] { return screenShowsAFreshDrawing(pane.get()); }));
}

// All forty entries are unread when the pane opens at the bottom, so the oldest one lies above the
// visible rows and has to be offered by the button.
TEST_F(TranscriptViewFixture, FirstUnreadEntryAboveTheVisibleRowsIsMarked) {
  for (int i = 0; i < 40; ++i) appendEntry(f.source.realTranscript, f.a.id, QString("line %1").arg(i));
  show();
  auto* view = pane->transcriptView();
  ASSERT_TRUE(waitFor([&] { return view->model()->rowCount() == 40 && bar()->maximum() > 0; }));
  ASSERT_TRUE(waitFor([&] { return bar()->value() == bar()->maximum(); }));
  const QUuid first = pane->viewModel()->entryRows()[0]->id();
  ASSERT_TRUE(waitFor([&] { return pane->viewModel()->firstUnreadEntry() == first; }));
  EXPECT_TRUE(view->jumpToFirstUnreadButton()->isVisible());
  EXPECT_FALSE(pane->viewModel()->visibleEntryIDs().contains(first));

  view->jumpToFirstUnreadButton()->click();
  // Jumping back must also stop following the newest entry, as the two would pull the list in
  // opposite directions.
  EXPECT_FALSE(window.keepCurrent());
  ASSERT_TRUE(waitFor([&] { return pane->viewModel()->visibleEntryIDs().contains(first); }));
  ASSERT_TRUE(waitFor([&] { return !pane->viewModel()->firstUnreadEntry().has_value(); }));
  EXPECT_FALSE(view->jumpToFirstUnreadButton()->isVisible());
}

TEST_F(TranscriptViewFixture, VisibleRowsAreHighlightedAndBecomeSeen) {
  f.source.config.setKeywords({makeKeyword("fire")});
  auto entry = appendEntry(f.source.realTranscript, f.a.id, "fire in the hall");
  // Set before the pane is shown, so the row counts as seen soon after it appears and the test
  // need not sit through a longer delay.
  entry->setSeenDelay(10ms);
  show();
  auto* model = pane->transcriptView()->model();
  ASSERT_TRUE(waitFor([&] { return model->rowCount() == 1; }));
  auto* row = model->rowAt(0);
  ASSERT_TRUE(waitFor([&] { return row->formattedText().attributesAt(0).bold; }));
  // In "fire in the hall" the keyword covers positions 0 to 3, so position 5, the "i" of "in",
  // must be plain.
  EXPECT_FALSE(row->formattedText().attributesAt(5).bold);
  ASSERT_TRUE(waitFor([&] { return row->hasBeenSeen(); }));
  const QImage image = pane->grab().toImage();
  EXPECT_FALSE(image.isNull());
}

// The strongest contrast any drawn pixel reaches against the background (1: nothing shows).
double strongestContrast(const QImage& image, const QColor& background) {
  auto luminance = [](const QColor& c) {
    // Undoes the sRGB transfer curve, because luminance has to be weighted from linear channel
    // values.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double back = luminance(background);
  double best = 1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const double l = luminance(image.pixelColor(x, y));
      // The lighter of the two goes on top, so symbols lighter or darker than the background are
      // measured alike. White on black gives 1.05 / 0.05 = 21, and equal colours give 1.
      best = std::max(best, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
    }
  }
  return best;
}

TEST_F(TranscriptViewFixture, ToolbarSymbolsFollowLightAndDarkAppearance) {
  // The palette belongs to the whole application, so it is saved here and put back at the end for
  // the tests that follow.
  const QPalette before = QApplication::palette();
  show();
  auto* toolbar = pane->transcriptView()->toolbar();
  auto* bar = pane->findChild<QToolBar*>();
  ASSERT_NE(bar, nullptr);
  // Each step changes one thing, the appearance or the checked state. The symbols must therefore
  // be redrawn for a palette change while checked as well as for a toggle under an unchanged
  // palette.
  const struct {
    Appearance appearance;
    bool keepCurrent;
  } steps[] = {{Appearance::dark, false}, {Appearance::dark, true}, {Appearance::light, true}, {Appearance::light, false}};
  for (const auto& step : steps) {
    QApplication::setPalette(*AppearanceManager::paletteFor(step.appearance));
    window.setKeepCurrent(step.keepCurrent);
    QCoreApplication::processEvents();
    // Read after the change has been processed: a symbol still drawn for the previous appearance
    // would be measured against the new background and lose its contrast.
    const QColor background = bar->palette().color(QPalette::Window);
    for (QAction* action : {toolbar->keepCurrent(), toolbar->clear(), toolbar->larger()}) {
      QWidget* button = bar->widgetForAction(action);
      ASSERT_NE(button, nullptr);
      const QImage drawn = button->grab().toImage();
      EXPECT_GE(strongestContrast(drawn, background), 3.0)
          << action->text().toStdString() << (step.appearance == Appearance::dark ? " on dark" : " on light")
          << (step.keepCurrent ? ", keeping current" : "");
    }
  }
  QApplication::setPalette(before);
}

TEST_F(TranscriptViewFixture, ToolbarFontStepsMarkAsReadAndClear) {
  appendEntry(f.source.realTranscript, f.a.id, "one");
  appendEntry(f.source.realTranscript, f.b.id, "two");
  show();
  auto* toolbar = pane->transcriptView()->toolbar();
  ASSERT_TRUE(waitFor([&] { return pane->viewModel()->entryRows().size() == 2; }));
  EXPECT_TRUE(toolbar->markAsRead()->isEnabled());
  EXPECT_TRUE(toolbar->smaller()->shortcut().isEmpty()) << "the menu owns the shortcut";
  EXPECT_TRUE(toolbar->smaller()->toolTip().startsWith("Make text smaller"));

  window.setFontSize(20);
  QList<double> sizes;
  // From 20 the steps give 18, 16, 14, 12, 10 and 8, which makes six sizes before the action
  // disables itself.
  while (toolbar->smaller()->isEnabled()) {
    toolbar->smaller()->trigger();
    sizes << window.fontSize();
  }
  EXPECT_EQ(sizes.last(), 8);
  EXPECT_EQ(sizes.size(), 6);
  // The lower limit works like the upper one: 9 is above 8, so a step is allowed and ends at 7,
  // where the action is disabled.
  window.setFontSize(9);
  toolbar->smaller()->trigger();
  EXPECT_EQ(window.fontSize(), 7);
  EXPECT_FALSE(toolbar->smaller()->isEnabled());

  toolbar->markAsRead()->trigger();
  ASSERT_TRUE(waitFor([&] { return !toolbar->markAsRead()->isEnabled(); }));

  toolbar->clear()->trigger();
  // The group is cleared as one item under its own id, not as one clear for each member channel.
  EXPECT_EQ(f.source.clearedItems, std::vector<QUuid>{f.group.id});
  ASSERT_TRUE(waitFor([&] { return pane->viewModel()->entryRows().isEmpty(); }));

  // Without a selection the toolbar has nothing to act on, so its actions are disabled and the
  // placeholder appears.
  window.setSelection(std::nullopt);
  EXPECT_FALSE(toolbar->clear()->isEnabled());
  EXPECT_FALSE(toolbar->keepCurrent()->isEnabled());
  EXPECT_TRUE(pane->placeholder()->isVisible());
  EXPECT_EQ(pane->placeholder()->text(), "No Selection");
}

TEST_F(TranscriptViewFixture, TheTranscriptItemsAreOnScreenAboveTheRows) {
  appendEntry(f.source.realTranscript, f.a.id, "one");
  show();
  auto* bar = pane->transcriptView()->findChild<QToolBar*>("transcriptToolbar");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  QStringList shown;
  for (QAction* action : bar->actions()) {
    // Actions that do not fit go into the toolbar's overflow and their buttons are hidden, so the
    // list below also requires all five to fit in the 500 px pane.
    if (auto* button = bar->widgetForAction(action); button && button->isVisible()) shown << action->text();
  }
  EXPECT_EQ(shown, (QStringList{"Smaller", "Larger", "Mark As Read", "Keep Current", "Clear"}));
  EXPECT_LE(bar->geometry().bottom(), pane->transcriptView()->list()->geometry().top());
}

TEST_F(TranscriptViewFixture, FirstFontChangeAfterAppearingIsNotReported) {
  show();
  QList<double> reported;
  pane->transcriptView()->setAnalyticsSink(
      [&](const QString& event, const QVariantMap& properties) {
        if (event == "set_font_size") reported << properties.value("size").toDouble();
      });
  // The first change after showing, to 22, is swallowed. 24 is reported once, and setting 24 again
  // is no change, so exactly one value arrives.
  window.setFontSize(22);
  window.setFontSize(24);
  window.setFontSize(24);
  EXPECT_EQ(reported, QList<double>{24});
}

TEST_F(TranscriptViewFixture, TypingChannelsAndTypedText) {
  show();
  // The group has two members but offers just Alpha for typing.
  EXPECT_EQ(pane->typingChannels().size(), 1);
  EXPECT_EQ(pane->typingChannels()[0].id, f.a.id);
  pane->submitTypedText("typed line", f.a.id);
  ASSERT_TRUE(waitFor([&] { return pane->viewModel()->entryRows().size() == 1; }));
  EXPECT_EQ(pane->viewModel()->entryRows()[0]->entry().source(), TranscriptEntrySource::typed);
  const auto layout = TranscriptRowDelegate::layout(*pane->viewModel()->entryRows()[0], 400, 20, std::nullopt, true);
  EXPECT_TRUE(layout.typedMark.has_value());
  // The same row laid out with the last argument false must carry no time.
  const auto noTime = TranscriptRowDelegate::layout(*pane->viewModel()->entryRows()[0], 400, 20, std::nullopt, false);
  EXPECT_FALSE(noTime.time.has_value());
}

TEST(TranscriptRowMetrics, SizesFollowTheFontSize) {
  struct Case { double f, icon, name, small; };
  // At 8 and 20 the name is 0.7 and the small text 0.65 of the font size, such as 14 and 13 for
  // 20, and the icon is 8 larger than the font. At 64 these would be 44.8, 41.6 and 72, but the
  // expected values are 25, 25 and 40, so the metrics stop growing with large fonts.
  for (const Case& c : {Case{8, 16, 5.6, 5.2}, Case{20, 28, 14, 13}, Case{64, 40, 25, 25}}) {
    const auto m = TranscriptRowMetrics::forFontSize(c.f);
    EXPECT_DOUBLE_EQ(m.iconSize, c.icon) << c.f;
    // The scaled sizes are products that binary floating point may not hold exactly, hence the
    // tolerance.
    EXPECT_NEAR(m.nameSize, c.name, 1e-9) << c.f;
    EXPECT_NEAR(m.smallSize, c.small, 1e-9) << c.f;
    EXPECT_DOUBLE_EQ(m.textSize, c.f);
  }
}

}  // namespace
}  // namespace quorvel
