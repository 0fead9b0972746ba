/*
 * Exercises the options of a network channel source: the view edits a source held by the test
 * through a binding and asks a test-controlled lookup for channels and password checks. A widget
 * edit or a discovery publication queues a request; the answer released by the test then flows
 * back into the source, the channel picker and the status line. Tests that need a connection set
 * the source before opening the view, because a manual address is asked as soon as the view opens.
 * Several tests leave requests unanswered on purpose to observe the state in between.
 */
#include "UI/Channels/NetworkChannelSourceOptionsView.h"
#include "UI/Helpers/ElidedLabel.h"
#include "UI/Helpers/SensitiveTextField.h"
#include "UI/Helpers/StatusColors.h"
#include "UI/Channels/ChannelViewsTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::ChannelViewsFixture;
using test::comboTexts;
using test::sharedChannel;

class NetworkSourceTest : public ::testing::Test {
 protected:
  ChannelViewsFixture f;
  NetworkChannelSource source;
  // Counts calls of the binding's setter, so a test can tell that nothing was written, not even an
  // equal value.
  int writes = 0;
  // Declared last so that it is destroyed first: its binding uses the source and the counter
  // above, and it is given pointers into the fixture.
  std::unique_ptr<NetworkChannelSourceOptionsView> view;

  void open(bool sharing = true) {
    f.setSharing(sharing);
    // The getter reads the same member the setter writes, so the view sees its own edits again and
    // the tests can inspect them directly.
    view = std::make_unique<NetworkChannelSourceOptionsView>(
        Binding<NetworkChannelSource>([this] { return source; },
                                      [this](const NetworkChannelSource& value) {
                                        source = value;
                                        ++writes;
                                      }),
        f.data.get(), &f.discovery, &f.lookup);
    view->show();
  }
  // The line under the channel as a person sees it: empty when hidden.
  QString statusLine() const {
    // The full text is compared rather than the shortened one, so the width of the view does not
    // affect the result.
    const ElidedLabel* line = view->channelListStatus();
    return line->isVisibleTo(view.get()) ? line->fullText() : QString();
  }
  static SharingDiscoveryAnswer answer(QList<SharedChannelInfo> channels, bool machinePassword = false) {
    SharingDiscoveryAnswer a;
    a.machineID = QStringLiteral("MID");
    a.machineName = QStringLiteral("Booth");
    a.machineRequiresPassword = machinePassword;
    a.channels = std::move(channels);
    return a;
  }
};

TEST_F(NetworkSourceTest, SharingOffShowsOnlyTheNoticeAndAsksNothing) {
  // The address is complete, so the missing request below is due to sharing being off and not to
  // an absent host.
  source = NetworkChannelSource(NetworkChannelSource::ManualConnection{QStringLiteral("10.0.0.2"), 25000});
  open(false);
  EXPECT_TRUE(view->disabledLabel()->isVisibleTo(view.get()));
  EXPECT_EQ(view->disabledLabel()->text(), QStringLiteral("Network is disabled in application settings"));
  EXPECT_FALSE(view->hostField()->isVisibleTo(view.get()));
  EXPECT_TRUE(f.lookup.requests.empty());
}

TEST_F(NetworkSourceTest, NoConnectionEmptiesTheListWithoutAsking) {
  open();
  EXPECT_FALSE(view->hostField()->isVisibleTo(view.get()));
  EXPECT_FALSE(view->machinePasswordRow()->isVisibleTo(view.get()));
  EXPECT_TRUE(view->noChannelsLabel()->isVisibleTo(view.get()));
  EXPECT_EQ(view->noChannelsLabel()->text(), QStringLiteral("No Channels Available"));
  EXPECT_TRUE(f.lookup.requests.empty());
}

TEST_F(NetworkSourceTest, ManualRefreshSortsChannelsAndFollowsTheMachine) {
  source = NetworkChannelSource(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), 25001});
  source.channelName = QStringLiteral("alpha");
  // This id does not occur in the answer, so the channel can only be found again by its name.
  source.channelID = QStringLiteral("old-id");
  open();
  EXPECT_TRUE(view->hostField()->isVisibleTo(view.get()));
  EXPECT_EQ(view->portField()->text(), QStringLiteral("25001"));
  ASSERT_EQ(f.lookup.count(QStringLiteral("channels")), 1);
  EXPECT_EQ(f.lookup.requests.front().port, 25001);
  EXPECT_TRUE(view->isRefreshingChannels());
  // "Alpha" and "alpha" differ only in case. The stored name "alpha" takes id 3 and not id 2, so
  // the match respects case. The answer starts with "beta", which the picker shows last.
  f.lookup.answerNext(QStringLiteral("channels"),
                      answer({sharedChannel(QStringLiteral("1"), QStringLiteral("beta")),
                              sharedChannel(QStringLiteral("2"), QStringLiteral("Alpha")),
                              sharedChannel(QStringLiteral("3"), QStringLiteral("alpha"), true, QStringLiteral("de_DE"))}));
  EXPECT_FALSE(view->isRefreshingChannels());
  EXPECT_EQ(comboTexts(view->channelPicker()),
            (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("beta")}));
  // The stored name under a new id is chosen again; the machine's identity is taken over.
  EXPECT_EQ(source.channelID, QStringLiteral("3"));
  EXPECT_EQ(source.machineID, QStringLiteral("MID"));
  EXPECT_EQ(source.machineName, QStringLiteral("Booth"));
  EXPECT_EQ(view->channelPicker()->currentText(), QStringLiteral("alpha"));
  // Both rows follow from the chosen channel: id 3 needs a password and brings the locale de_DE,
  // which is shown as a readable language name.
  EXPECT_TRUE(view->channelPasswordRow()->isVisibleTo(view.get()));
  EXPECT_TRUE(view->languageRow()->isVisibleTo(view.get()));
  EXPECT_EQ(view->languageValue()->text(), QStringLiteral("German (Germany)"));
}

TEST_F(NetworkSourceTest, AChannelNoLongerOfferedStaysAsUnavailableAndAFailureEmptiesTheList) {
  source = NetworkChannelSource(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), 25000});
  source.channelID = QStringLiteral("gone");
  source.channelName = QStringLiteral("Gone");
  open();
  f.lookup.answerNext(QStringLiteral("channels"), answer({sharedChannel(QStringLiteral("1"), QStringLiteral("Other"))}));
  // Neither the stored id nor the stored name is in the answer, so the old choice is kept as a
  // marked entry at the top instead of being replaced by "Other".
  EXPECT_EQ(comboTexts(view->channelPicker()), (QStringList{QStringLiteral("Gone (Unavailable)"), QStringLiteral("Other")}));
  EXPECT_EQ(view->channelPicker()->currentIndex(), 0);
  EXPECT_FALSE(view->languageRow()->isVisibleTo(view.get()));

  // Picking a channel fills its name.
  view->channelPicker()->setCurrentIndex(1);
  // Setting the index from code does not send activated, so the test sends it to stand for a
  // choice by the user.
  emit view->channelPicker()->activated(1);
  EXPECT_EQ(source.channelID, QStringLiteral("1"));
  EXPECT_EQ(source.channelName, QStringLiteral("Other"));

  // A new port refreshes; a failure leaves an empty list and the source as it is.
  view->portField()->setText(QStringLiteral("25002"));
  // Changing the text from code does not finish an edit, so this signal stands for pressing Enter
  // or leaving the field.
  emit view->portField()->editingFinished();
  // The first request left the queue when it was answered; this one is for port 25002.
  ASSERT_EQ(f.lookup.count(QStringLiteral("channels")), 1);
  // Taken after the new port has been written, so the comparison covers only what the failure
  // does.
  const NetworkChannelSource before = source;
  const int writesBefore = writes;
  f.lookup.answerNext(QStringLiteral("channels"), tl::make_unexpected(QStringLiteral("Connection refused")));
  EXPECT_TRUE(view->noChannelsLabel()->isVisibleTo(view.get()));
  EXPECT_EQ(source.channelID, QStringLiteral("1"));
  EXPECT_EQ(source, before);
  EXPECT_EQ(writes, writesBefore);
  EXPECT_EQ(statusLine(), QStringLiteral("Failed to refresh channels: Connection refused"));
}

// "Shares nothing" and "could not be asked" read differently, and only the newest refresh speaks.
TEST_F(NetworkSourceTest, TheLineUnderTheChannelSaysWhyTheListIsEmpty) {
  source = NetworkChannelSource(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), 25000});
  open();
  EXPECT_EQ(statusLine(), QStringLiteral("Refreshing channels\u2026"));
  // The line can carry error text from the lookup, which must be shown literally and not read as
  // markup.
  EXPECT_EQ(view->channelListStatus()->textFormat(), Qt::PlainText);
  f.lookup.answerNext(QStringLiteral("channels"),
                      tl::make_unexpected(QStringLiteral("Unable to resolve connection: No address found for a.local")));
  EXPECT_EQ(statusLine(),
            QStringLiteral("Failed to refresh channels: Unable to resolve connection: No address found for a.local"));
  const ElidedLabel* line = view->channelListStatus();
  // The expected color is derived from the view's own palette, so the check does not depend on the
  // theme.
  EXPECT_EQ(line->palette().color(QPalette::WindowText),
            StatusColors::color(Tone::error, view->palette(), QPalette::Window));

  // Two refreshes under way: the older one's failure says nothing, the newer one's answer does.
  view->portField()->setText(QStringLiteral("25001"));
  // Each finished port edit starts its own refresh without waiting for the one before, so the
  // requests for 25001 and 25002 end up queued together.
  emit view->portField()->editingFinished();
  EXPECT_EQ(statusLine(), QStringLiteral("Refreshing channels\u2026"));
  view->portField()->setText(QStringLiteral("25002"));
  emit view->portField()->editingFinished();
  ASSERT_EQ(f.lookup.count(QStringLiteral("channels")), 2);
  // This answers the older request, for port 25001. Its failure must not replace the message of
  // the refresh still under way.
  f.lookup.answerNext(QStringLiteral("channels"), tl::make_unexpected(QStringLiteral("Connection refused")));
  EXPECT_EQ(statusLine(), QStringLiteral("Refreshing channels\u2026"));
  f.lookup.answerNext(QStringLiteral("channels"), answer({}));
  // An empty answer is a successful one, so it gets a sentence of its own and not the error color.
  EXPECT_EQ(statusLine(), QStringLiteral("The machine shares no channels."));
  EXPECT_NE(line->palette().color(QPalette::WindowText),
            StatusColors::color(Tone::error, view->palette(), QPalette::Window));

  // A list to choose from needs no words.
  view->portField()->setText(QStringLiteral("25003"));
  emit view->portField()->editingFinished();
  f.lookup.answerNext(QStringLiteral("channels"), answer({sharedChannel(QStringLiteral("1"), QStringLiteral("A"))}));
  EXPECT_TRUE(statusLine().isEmpty());
  EXPECT_TRUE(view->channelPicker()->isVisibleTo(view.get()));

  // A host that is no host is explained by its own row, not twice.
  view->hostField()->setText(QStringLiteral("a b"));
  // QLineEdit sends textEdited only for edits by the user, not for setText, so it is sent by hand.
  emit view->hostField()->textEdited(QStringLiteral("a b"));
  EXPECT_TRUE(view->hostError()->isVisibleTo(view.get()));
  EXPECT_TRUE(statusLine().isEmpty());
}

// Before discovery has answered, a machine not listed yet is no failure: the line says nothing
// (as at launch); a list without the machine says it is missing; a list with it asks it.
TEST_F(NetworkSourceTest, ADiscoveredMachineIsSaidMissingOnlyOnceDiscoveryHasAnswered) {
  source = NetworkChannelSource(NetworkChannelSource::BonjourConnection{QStringLiteral("M1Booth")});
  open();
  EXPECT_EQ(statusLine(), QString());
  EXPECT_TRUE(view->noChannelsLabel()->isVisibleTo(view.get()));
  EXPECT_TRUE(f.lookup.requests.empty());
  // The list has arrived but holds only M2, so the chosen machine can now be called missing.
  f.discovery.publish({DiscoveredService{QStringLiteral("M2"), QStringLiteral("Desk"), std::nullopt, std::nullopt, 25000}});
  EXPECT_EQ(statusLine(), QStringLiteral("Failed to refresh channels: Machine not found on the network"));
  // The id "M1" and the name "Booth" together give "M1Booth", the id stored in the source, so the
  // refresh starts by itself.
  f.discovery.publish({DiscoveredService{QStringLiteral("M1"), QStringLiteral("Booth"), std::nullopt, std::nullopt, 25000}});
  EXPECT_EQ(statusLine(), QStringLiteral("Refreshing channels\u2026"));
}

TEST_F(NetworkSourceTest, ATypedHostThatIsNoHostIsRefusedAndNeverDialled) {
  source = NetworkChannelSource(NetworkChannelSource::ManualConnection{QString(), 25000});
  open();
  // Drops whatever opening the view may have queued, so the counts below come from typing alone.
  f.lookup.requests.clear();
  QTest::keyClicks(view->hostField(), QStringLiteral("a b"));
  // Invalid text is still written to the source, which keeps it in step with the field; only the
  // request is held back.
  EXPECT_EQ(std::get<NetworkChannelSource::ManualConnection>(*source.connection).host, QStringLiteral("a b"));
  EXPECT_TRUE(view->hostError()->isVisibleTo(view.get()));
  EXPECT_EQ(view->hostError()->text(), QStringLiteral("\u201Ca b\u201D is not a valid host name or IP address."));
  // The message quotes what was typed, so it must not be read as markup.
  EXPECT_EQ(view->hostError()->textFormat(), Qt::PlainText);
  EXPECT_EQ(f.lookup.count(QStringLiteral("channels")), 1);  // only for the valid "a"
  view->hostField()->setText(QStringLiteral("host.local"));
  emit view->hostField()->textEdited(QStringLiteral("host.local"));
  EXPECT_FALSE(view->hostError()->isVisibleTo(view.get()));
  // The request for "a" was never answered and is still queued, so the one for "host.local" makes
  // two.
  EXPECT_EQ(f.lookup.count(QStringLiteral("channels")), 2);
}

TEST_F(NetworkSourceTest, PasswordsAreCheckedOnceAfterTypingStopsAndAcceptedOnesMasked) {
  source = NetworkChannelSource(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), 25000});
  source.channelID = QStringLiteral("1");
  open();
  // The channel and the machine both need a password, which brings up both checks and their order.
  f.lookup.answerNext(QStringLiteral("channels"), answer({sharedChannel(QStringLiteral("1"), QStringLiteral("A"), true)}, true));
  f.lookup.requests.clear();
  ASSERT_TRUE(view->machinePasswordRow()->isVisibleTo(view.get()));
  // A channel password while the machine password is not confirmed is refused without asking.
  QTest::keyClicks(view->channelPasswordField()->lineEdit(), QStringLiteral("c"));
  // The verdict starts out unset and arrives only after a delay, hence the wait, even though no
  // request is involved.
  ASSERT_TRUE(test::waitUntil([&] { return view->channelPasswordValid().has_value(); }));
  EXPECT_EQ(view->channelPasswordValid(), false);
  EXPECT_TRUE(f.lookup.requests.empty());

  QTest::keyClicks(view->machinePasswordField()->lineEdit(), QStringLiteral("pw"));
  EXPECT_EQ(source.machinePassword, QStringLiteral("pw"));
  // Right after typing the password counts as neither accepted nor refused; that is decided by the
  // answer to the check.
  EXPECT_FALSE(view->machinePasswordValid().has_value());
  ASSERT_TRUE(test::waitUntil([&] { return f.lookup.count(QStringLiteral("machine")) > 0; }));
  test::spinEventLoop(100ms);
  EXPECT_EQ(f.lookup.count(QStringLiteral("machine")), 1);
  // The text is revealed first, so that finding it hidden afterwards proves that the acceptance
  // masked it.
  view->machinePasswordField()->setTextHidden(false);
  f.lookup.validNext(QStringLiteral("machine"), true);
  EXPECT_EQ(view->machinePasswordValid(), true);
  EXPECT_TRUE(view->machinePasswordField()->isTextHidden());
  EXPECT_EQ(view->machinePasswordMark()->accessibleName(), QStringLiteral("checkmark.circle.fill"));
  // The channel password refused earlier is checked again without being retyped, now that the
  // machine password is accepted. The request carries that machine password along.
  ASSERT_EQ(f.lookup.count(QStringLiteral("channel")), 1);
  EXPECT_EQ(f.lookup.requests.front().machinePassword, QStringLiteral("pw"));
  f.lookup.validNext(QStringLiteral("channel"), tl::make_unexpected(QStringLiteral("unreachable")));
  // A check that ends in an error counts as a refusal and does not leave the password undecided.
  EXPECT_EQ(view->channelPasswordValid(), false);
  EXPECT_EQ(view->channelPasswordMark()->accessibleName(), QStringLiteral("xmark.circle.fill"));
}

TEST_F(NetworkSourceTest, ADiscoveredMachineLoadsOnceTheListArrivesButWithoutHostNameIsNeverChecked) {
  source = NetworkChannelSource(NetworkChannelSource::BonjourConnection{QStringLiteral("M1Booth")});
  open();
  EXPECT_FALSE(view->hostField()->isVisibleTo(view.get()));
  EXPECT_TRUE(f.lookup.requests.empty());
  // The service has no host name. Its channels can still be asked for by service, but its password
  // is not checked.
  f.discovery.publish({DiscoveredService{QStringLiteral("M1"), QStringLiteral("Booth"), std::nullopt, std::nullopt, 25000}});
  ASSERT_EQ(f.lookup.count(QStringLiteral("service")), 1);
  f.lookup.answerNext(QStringLiteral("service"), answer({sharedChannel(QStringLiteral("1"), QStringLiteral("A"))}, true));
  // No channel was stored, so the list starts with a placeholder. The only channel offered is not
  // chosen by itself.
  EXPECT_EQ(comboTexts(view->channelPicker()), (QStringList{QStringLiteral("Select Channel\u2026"), QStringLiteral("A")}));
  QTest::keyClicks(view->machinePasswordField()->lineEdit(), QStringLiteral("pw"));
  // There is no event to wait for when a request must not come, so a fixed time is allowed to
  // pass.
  test::spinEventLoop(700ms);
  EXPECT_EQ(f.lookup.count(QStringLiteral("machine")), 0);
  // The password stays undecided, which is different from being refused.
  EXPECT_FALSE(view->machinePasswordValid().has_value());
}

TEST_F(NetworkSourceTest, AnOlderAnswerNeverDecidesForANewerConnection) {
  source = NetworkChannelSource(NetworkChannelSource::ManualConnection{QStringLiteral("one.local"), 25000});
  open();
  view->hostField()->setText(QStringLiteral("two.local"));
  emit view->hostField()->textEdited(QStringLiteral("two.local"));
  // Editing the host does not remove the request for one.local, so both are waiting and the older
  // one is answered first.
  ASSERT_EQ(f.lookup.count(QStringLiteral("channels")), 2);
  f.lookup.answerNext(QStringLiteral("channels"), answer({sharedChannel(QStringLiteral("1"), QStringLiteral("Old"))}));
  // The outdated answer is dropped as a whole: it neither sets the machine's identity nor ends the
  // refresh, which still waits for two.local.
  EXPECT_TRUE(source.machineID.isEmpty());
  EXPECT_TRUE(view->isRefreshingChannels());
  f.lookup.answerNext(QStringLiteral("channels"), answer({sharedChannel(QStringLiteral("2"), QStringLiteral("New"))}));
  // Only the newer answer fills the list; "Old" never appears in it.
  EXPECT_EQ(comboTexts(view->channelPicker()), (QStringList{QStringLiteral("Select Channel\u2026"), QStringLiteral("New")}));
  EXPECT_EQ(source.machineID, QStringLiteral("MID"));
}

}  // namespace
}  // namespace quorvel
