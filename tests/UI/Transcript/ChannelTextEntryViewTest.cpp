/*
 * Plays key presses, button clicks and menu choices into a ChannelTextEntryView and checks which
 * text and channel id come out of its send callback. The fixture collects the callback's results
 * in a list, so a test calls show() first, types into the field and then reads that list. Changes
 * to the channels go through setTypingChannels, after which the choice, the menu and the
 * placeholder are read again. The last test does without the fixture and drives a whole
 * TranscriptPane, where the typed line must end up as an entry in the transcript.
 */
#include "UI/Transcript/ChannelTextEntryView.h"
#include "UI/Transcript/TranscriptPane.h"

#include "UI/Transcript/FakeTranscriptSource.h"
#include "support/TestSupport.h"

#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::makeChannel;

struct Sent {
  QString text;
  QUuid channel;
};

class ChannelTextEntryFixture : public ::testing::Test {
 protected:
  CommunicationChannel alpha = makeChannel("Alpha", true);
  // The empty name makes the displays differ: the menu lists this channel as "Unnamed", while the
  // button and the placeholder show the empty text.
  CommunicationChannel bravo = makeChannel("", true);
  QList<Sent> sent;
  std::unique_ptr<ChannelTextEntryView> entry;

  // Call it before anything that uses entry, which is null until then. The callback captures the
  // fixture, and entry is declared after sent, so the view is destroyed before the list it writes
  // to. A failed ASSERT in here returns from show() only, and the test body would go on.
  void show(QList<CommunicationChannel> channels) {
    entry = std::make_unique<ChannelTextEntryView>(
        std::move(channels), [this](const QString& text, const CommunicationChannel& channel) {
          sent << Sent{text, channel.id};
        });
    entry->resize(420, entry->sizeHint().height());
    entry->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(entry.get()));
  }
  QTextEdit* field() { return entry->textField(); }
  QStringList menuTitles() {
    QStringList titles;
    for (QAction* action : entry->channelMenuButton()->menu()->actions()) titles << action->text();
    return titles;
  }
};

TEST_F(ChannelTextEntryFixture, OneChannelReturnSendsTheTrimmedText) {
  show({alpha});
  EXPECT_FALSE(entry->channelMenuButton()->isVisible()) << "no menu for one channel";
  EXPECT_EQ(field()->placeholderText(), "Send message as Alpha");
  EXPECT_FALSE(entry->sendButton()->isEnabled());

  QTest::keyClicks(field(), "  word ");
  QTest::keyClick(field(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_TRUE(sent.isEmpty()) << "Shift+Return is a new line, not a send";
  // The field keeps the text as typed; trimming happens on the way to the callback, which gets
  // "word" from "  word \n".
  EXPECT_EQ(field()->toPlainText(), "  word \n");
  EXPECT_TRUE(entry->sendButton()->isEnabled());
  QTest::keyClick(field(), Qt::Key_Return);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].text, "word");
  EXPECT_EQ(sent[0].channel, alpha.id);
  EXPECT_EQ(field()->toPlainText(), "");
  EXPECT_FALSE(entry->sendButton()->isEnabled());

  // Keypad Enter sends too; the send button is the same path.
  QTest::keyClicks(field(), "second");
  // Qt gives the keypad key its own code, Key_Enter, and a modifier, so a check for a bare
  // Key_Return would miss it.
  QTest::keyClick(field(), Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClicks(field(), "third");
  entry->sendButton()->click();
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent[1].text, "second");
  EXPECT_EQ(sent[2].text, "third");
}

TEST_F(ChannelTextEntryFixture, BlankTextIsNeverSentAndReturnIsStillTaken) {
  show({alpha});
  QTest::keyClicks(field(), "   ");
  EXPECT_FALSE(entry->sendButton()->isEnabled());
  QTest::keyClick(field(), Qt::Key_Return);
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(field()->toPlainText(), "   ") << "Return is consumed and the text stays";
  // A direct call goes past the disabled button and the key handling, so sendMessage has to refuse
  // blank text itself.
  entry->sendMessage();
  EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ChannelTextEntryFixture, SeveralChannelsOfferAMenuAndAChosenChannelThatLeavesFallsBack) {
  show({alpha, bravo});
  EXPECT_TRUE(entry->channelMenuButton()->isVisible());
  EXPECT_EQ(menuTitles(), (QStringList{"Alpha", "Unnamed"}));
  EXPECT_EQ(entry->selectedChannelID(), alpha.id) << "the first channel is chosen when shown";
  EXPECT_EQ(entry->channelMenuButton()->text(), "Alpha");

  entry->channelMenuButton()->menu()->actions()[1]->trigger();
  EXPECT_EQ(entry->channelMenuButton()->text(), "") << "the empty name is shown as it is";
  EXPECT_EQ(field()->placeholderText(), "Send message as ");
  QTest::keyClicks(field(), "to bravo");
  QTest::keyClick(field(), Qt::Key_Return);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].channel, bravo.id);

  // Bravo loses typing: the choice goes back to the first channel, and one channel needs no menu.
  entry->setTypingChannels({alpha});
  EXPECT_EQ(entry->selectedChannelID(), alpha.id);
  EXPECT_FALSE(entry->channelMenuButton()->isVisible());
  EXPECT_EQ(field()->placeholderText(), "Send message as Alpha");

  // A channel renamed in place keeps the choice and shows its new name.
  CommunicationChannel renamed = alpha;
  // The copy keeps alpha's id, and in the new list it stands second. Only a choice kept by id
  // comes through both the new name and the new position.
  renamed.name = "Alpha & Co";
  entry->setTypingChannels({bravo, renamed});
  EXPECT_EQ(entry->selectedChannelID(), alpha.id);
  // Qt reads a single & in an action's text as a shortcut mark, so the menu title doubles it. The
  // placeholder is plain text and keeps one.
  EXPECT_EQ(menuTitles(), (QStringList{"Unnamed", "Alpha && Co"}));
  EXPECT_EQ(field()->placeholderText(), "Send message as Alpha & Co");
}

TEST_F(ChannelTextEntryFixture, FieldGrowsToSixLinesThenScrolls) {
  show({alpha});
  const int oneLine = field()->height();
  QList<int> heights;
  for (int line = 2; line <= 8; ++line) {
    QTest::keyClick(field(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field(), QString("line %1").arg(line));
    heights << field()->height();
  }
  EXPECT_GT(heights[0], oneLine);
  EXPECT_GT(heights[4], heights[3]) << "six lines show in full";
  EXPECT_EQ(heights[5], heights[4]) << "a seventh line scrolls instead";
  EXPECT_EQ(heights[6], heights[4]);
  EXPECT_GT(field()->verticalScrollBar()->maximum(), 0);
}

// The pane shows the field for its selection's typing channels and turns what is sent into
// finished, typed entries of the chosen channel.
TEST(ChannelTextEntryPane, TypedLinesBecomeFinishedTypedEntries) {
  test::FakeTranscriptSource source;
  CommunicationChannel typing = makeChannel("Desk", true);
  CommunicationChannel silent = makeChannel("Radio", false);
  SessionConfiguration config;
  config.setChannels({typing, silent});
  source.config = config;
  LocalTranscriptWindowState window;
  window.setSelection(typing.id);
  TranscriptPane pane(&source, &window);
  pane.resize(500, 400);
  pane.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

  ChannelTextEntryView* entry = pane.textEntry();
  ASSERT_TRUE(entry->isVisible());
  EXPECT_EQ(entry->textField()->placeholderText(), "Send message as Desk");
  QTest::keyClicks(entry->textField(), "on my way");
  QTest::keyClick(entry->textField(), Qt::Key_Return);
  // The entry is in the transcript as soon as the key event returns. Its row in the view comes
  // later through the event loop, which is why the row count below is waited for.
  ASSERT_EQ(source.realTranscript.entries().size(), 1);
  const auto typed = source.realTranscript.entries().first();
  EXPECT_EQ(typed->text(), "on my way");
  EXPECT_EQ(typed->channelID(), typing.id);
  EXPECT_EQ(typed->source(), TranscriptEntrySource::typed);
  EXPECT_FALSE(typed->inProgress());
  EXPECT_TRUE(typed->completeDate().has_value()) << "finished, so auto-clear can take it";
  ASSERT_TRUE(test::waitUntil([&] { return pane.transcriptView()->model()->rowCount() == 1; }));

  // A channel without typing has no field; coming back starts with an empty one.
  QTest::keyClicks(entry->textField(), "draft");
  window.setSelection(silent.id);
  EXPECT_FALSE(entry->isVisible());
  window.setSelection(typing.id);
  EXPECT_TRUE(entry->isVisible());
  EXPECT_EQ(entry->textField()->toPlainText(), "");
}

}  // namespace
}  // namespace quorvel
