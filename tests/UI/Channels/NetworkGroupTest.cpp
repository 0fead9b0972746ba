/*
 * Drives the network group sheet through its widgets against a test-controlled discovery and
 * lookup, then reads the outcome from the sheet, its model and the stored configuration. The sheet
 * reaches a machine through discovery or by address and queues lookup requests, which the tests
 * answer by hand. Because nothing is answered until a test does so, the states in between, such as
 * loading or an unchecked password, can be observed. Confirming stores one channel per group
 * member, followed by the group that refers to them.
 */
#include "UI/Channels/NetworkGroupSubscriptionView.h"
#include "UI/Helpers/SensitiveTextField.h"
#include "UI/Channels/ChannelViewsTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::ChannelViewsFixture;
using test::comboTexts;
using test::sharedChannel;

SharedGroupInfo sharedGroup(const QString& id, const QString& name, QStringList channels, bool password = false,
                            const QString& color = {}) {
  // The braces take the color before the password flag, the reverse of this helper's parameters,
  // so a test that needs only a password can leave the color out.
  return SharedGroupInfo{id, name, std::move(channels), color, password};
}

SharingDiscoveryAnswer answer(QList<SharedGroupInfo> groups, bool machinePassword = false) {
  SharingDiscoveryAnswer a;
  a.machineID = QStringLiteral("MID");
  a.machineName = QStringLiteral("Booth");
  a.machineRequiresPassword = machinePassword;
  // These two channels are shared whatever groups are passed in. A group may therefore list an id,
  // such as "x9", that the machine does not offer. Only c1 carries a locale.
  a.channels = {sharedChannel(QStringLiteral("c1"), QStringLiteral("Front"), false, QStringLiteral("fr_FR")),
                sharedChannel(QStringLiteral("c2"), QStringLiteral("Back"))};
  a.groups = std::move(groups);
  return a;
}

class NetworkGroupTest : public ::testing::Test {
 protected:
  ChannelViewsFixture f;
  DiscoveredService booth{QStringLiteral("MID"), QStringLiteral("Booth"), std::nullopt, QStringLiteral("booth.local"), 25010};
  // Declared after the fixture so that it is destroyed first: the sheet is given pointers to the
  // fixture's data, discovery and lookup.
  std::unique_ptr<NetworkGroupSubscriptionView> sheet;

  // Without a group the sheet opens for adding, with one for editing it.
  void open(std::optional<CommunicationGroup> existing = std::nullopt) {
    sheet = std::make_unique<NetworkGroupSubscriptionView>(existing, f.data.get(), &f.discovery, &f.lookup);
    sheet->show();
  }
  void chooseMachine(const QString& text) {
    const int index = sheet->machinePicker()->findText(text);
    ASSERT_GE(index, 0);
    sheet->machinePicker()->setCurrentIndex(index);
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand to stand for the click.
    emit sheet->machinePicker()->activated(index);
  }
};

TEST_F(NetworkGroupTest, ANewSheetShowsOnlyTheConnectionAndASingleGroupIsChosenByItself) {
  f.discovery.publish({booth});
  open();
  EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Add Network Group"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet.get())->text(QAccessible::Name), QStringLiteral("Add Network Group"));
  EXPECT_EQ(comboTexts(sheet->machinePicker()),
            (QStringList{QStringLiteral("Select Machine\u2026"), QStringLiteral("Booth"), QStringLiteral("Manual Connection")}));
  EXPECT_FALSE(sheet->groupSection()->isVisibleTo(sheet.get()));
  EXPECT_FALSE(sheet->confirmButton()->isEnabled());
  EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Create"));

  chooseMachine(QStringLiteral("Booth"));
  EXPECT_TRUE(sheet->loadingLabel()->isVisibleTo(sheet.get()));
  EXPECT_EQ(sheet->loadingLabel()->text(), QStringLiteral("Loading groups\u2026"));
  // The group lists c1 and x9, but the machine shares only c1 of them. The picker counts the
  // listed ids (2), while the member toggle counts those actually shared (1).
  f.lookup.answerNext(QStringLiteral("service"),
                      answer({sharedGroup(QStringLiteral("g1"), QStringLiteral("Crew"), {QStringLiteral("c1"), QStringLiteral("x9")},
                                          false, QStringLiteral("#FF8000"))}));
  EXPECT_EQ(sheet->groupPicker()->currentText(), QStringLiteral("Crew (2 channels)"));
  EXPECT_FALSE(sheet->machinePasswordSection()->isVisibleTo(sheet.get()));
  EXPECT_FALSE(sheet->groupPasswordRow()->isVisibleTo(sheet.get()));
  EXPECT_EQ(sheet->memberChannelsToggle()->text(), QStringLiteral("Member Channels (1)"));
  // Neither the machine nor the group asks for a password, so there is nothing to check and the
  // sheet can be confirmed at once.
  EXPECT_TRUE(sheet->confirmButton()->isEnabled());

  sheet->confirmButton()->click();
  const auto& items = f.data->configuration().channels();
  // Two listed members and the group itself make three items, with the group last.
  ASSERT_EQ(items.size(), 3);
  const auto front = *items[0].channel();
  const auto missing = *items[1].channel();
  const auto group = *items[2].group();
  EXPECT_EQ(front.name, QStringLiteral("Front"));
  EXPECT_EQ(front.speechLocale, LocaleIdentifier{QStringLiteral("fr_FR")});
  const auto& source = std::get<NetworkChannelSource>(front.source);
  // The stored connection is the service's id, here the machine id "MID" joined with the name
  // "Booth".
  EXPECT_EQ(source.connection, NetworkChannelSource::Connection(NetworkChannelSource::BonjourConnection{QStringLiteral("MIDBooth")}));
  EXPECT_EQ(source.groupID, QStringLiteral("g1"));
  EXPECT_EQ(source.channelID, QStringLiteral("c1"));
  // Nothing but its id is known of a member the machine does not share, so the id serves as its
  // name and no locale is set.
  EXPECT_EQ(missing.name, QStringLiteral("x9"));
  EXPECT_FALSE(missing.speechLocale.has_value());
  EXPECT_EQ(group.name, QStringLiteral("Crew"));
  EXPECT_EQ(group.channels, (QList<QUuid>{front.id, missing.id}));
  ASSERT_TRUE(group.color.has_value());
  EXPECT_DOUBLE_EQ(group.color->red, 1.0);
  // In "#FF8000" red is FF, 255 / 255 = 1.0, and green is 80, 128 / 255, about 0.502.
  EXPECT_DOUBLE_EQ(group.color->green, 128.0 / 255.0);
  EXPECT_FALSE(sheet->isVisible());
}

TEST_F(NetworkGroupTest, PasswordsAreCheckedLiveAndGateTheConfirmButton) {
  open();
  // Nothing was published to discovery: the manual entry is offered even without a discovered
  // machine.
  chooseMachine(QStringLiteral("Manual Connection"));
  EXPECT_FALSE(sheet->connectButton()->isEnabled());
  QTest::keyClicks(sheet->hostField(), QStringLiteral("127.0.0.1"));
  EXPECT_TRUE(sheet->connectButton()->isEnabled());
  EXPECT_TRUE(sheet->noGroupsLabel()->isVisibleTo(sheet.get()));
  sheet->connectButton()->click();
  // Typing the host only enables the button; the one request comes from pressing it.
  ASSERT_EQ(f.lookup.count(QStringLiteral("channels")), 1);
  // No port was typed, so 25000 is the sheet's own default.
  EXPECT_EQ(f.lookup.requests.front().port, 25000);
  f.lookup.answerNext(QStringLiteral("channels"),
                      answer({sharedGroup(QStringLiteral("g1"), QStringLiteral("A"), {QStringLiteral("c1")}, true),
                              sharedGroup(QStringLiteral("g2"), QStringLiteral("B"), {QStringLiteral("c2")})},
                             true));
  // With two groups none is chosen automatically. Index 0 is the placeholder, which makes index 1
  // the password-protected group A.
  EXPECT_EQ(sheet->groupPicker()->currentText(), QStringLiteral("Select Group\u2026"));
  sheet->groupPicker()->setCurrentIndex(1);
  emit sheet->groupPicker()->activated(1);
  ASSERT_TRUE(sheet->groupPasswordRow()->isVisibleTo(sheet.get()));
  ASSERT_TRUE(sheet->machinePasswordSection()->isVisibleTo(sheet.get()));

  // Both passwords are typed before either is checked, so the test can show that the machine's
  // password is asked about first.
  QTest::keyClicks(sheet->machinePasswordField()->lineEdit(), QStringLiteral("wrong"));
  QTest::keyClicks(sheet->groupPasswordField()->lineEdit(), QStringLiteral("gp"));
  ASSERT_TRUE(test::waitUntil([&] { return f.lookup.count(QStringLiteral("machine")) > 0; }));
  // The extra wait gives further requests time to appear if single keystrokes had caused them.
  test::spinEventLoop(100ms);
  EXPECT_EQ(f.lookup.count(QStringLiteral("machine")), 1);  // one check after the typing pause
  EXPECT_EQ(f.lookup.requests.front().password, QStringLiteral("wrong"));
  f.lookup.validNext(QStringLiteral("machine"), false);
  EXPECT_EQ(sheet->model()->machinePasswordValid(), false);
  EXPECT_EQ(sheet->model()->groupPasswordValid(), false);  // refused without asking
  // Answered requests leave the queue, so a zero here means that no group check was sent after the
  // machine password was refused.
  EXPECT_EQ(f.lookup.count(QStringLiteral("group")), 0);
  EXPECT_FALSE(sheet->confirmButton()->isEnabled());

  sheet->machinePasswordField()->lineEdit()->clear();
  QTest::keyClicks(sheet->machinePasswordField()->lineEdit(), QStringLiteral("right"));
  ASSERT_TRUE(test::waitUntil([&] { return f.lookup.count(QStringLiteral("machine")) > 0; }));
  f.lookup.validNext(QStringLiteral("machine"), true);
  // Accepting the machine password sends the check of the group password already typed. There is
  // no wait in between, so the request must be queued while the answer is being handled.
  ASSERT_EQ(f.lookup.count(QStringLiteral("group")), 1);
  EXPECT_EQ(f.lookup.requests.front().id, QStringLiteral("g1"));
  f.lookup.validNext(QStringLiteral("group"), true);
  // Both checks have to succeed: the machine password alone leaves the group's one open.
  EXPECT_TRUE(sheet->confirmButton()->isEnabled());
  EXPECT_EQ(sheet->machinePasswordMark()->accessibleName(), QStringLiteral("checkmark.circle.fill"));
  EXPECT_TRUE(sheet->machinePasswordField()->isTextHidden());

  sheet->confirmButton()->click();
  const auto channel = *f.data->configuration().channels()[0].channel();
  const auto& source = std::get<NetworkChannelSource>(channel.source);
  EXPECT_EQ(source.connection,
            NetworkChannelSource::Connection(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), 25000}));
  // Both passwords travel with the stored channel's source, next to its address.
  EXPECT_EQ(source.machinePassword, QStringLiteral("right"));
  EXPECT_EQ(source.groupPassword, QStringLiteral("gp"));
}

TEST_F(NetworkGroupTest, AFailedDiscoveryShowsItsErrorAndAnInvalidHostIsNeverDialled) {
  open();
  chooseMachine(QStringLiteral("Manual Connection"));
  QTest::keyClicks(sheet->hostField(), QStringLiteral("bad host"));
  EXPECT_TRUE(sheet->hostProblem()->isVisibleTo(sheet.get()));
  // Even if pressed, the button sends no request for an invalid host. The typed text stays in the
  // field, where it can be corrected.
  sheet->connectButton()->click();
  EXPECT_EQ(f.lookup.count(QStringLiteral("channels")), 0);
  EXPECT_EQ(sheet->hostField()->text(), QStringLiteral("bad host"));
  EXPECT_TRUE(sheet->errorLabel()->isVisibleTo(sheet.get()));

  sheet->hostField()->clear();
  QTest::keyClicks(sheet->hostField(), QStringLiteral("10.1.2.3"));
  sheet->connectButton()->click();
  f.lookup.answerNext(QStringLiteral("channels"), tl::make_unexpected(QStringLiteral("Unable to connect to any discovered address")));
  EXPECT_EQ(sheet->errorLabel()->text(), QStringLiteral("Failed to discover groups: Unable to connect to any discovered address"));
  // The message includes text from the lookup, so it is shown as plain text; a QLabel left to
  // detect the format could render it as markup.
  EXPECT_EQ(sheet->errorLabel()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(sheet->noGroupsLabel()->isVisibleTo(sheet.get()));
}

TEST_F(NetworkGroupTest, EditingReplacesTheChannelsAndKeepsTheGroup) {
  auto member = test::networkChannel(QStringLiteral("Old"), QStringLiteral("Old"), QStringLiteral("g2"));
  auto& memberSource = std::get<NetworkChannelSource>(member.source);
  // This equals the id of the booth service, which lets the sheet recognise the machine when it is
  // published.
  memberSource.connection = NetworkChannelSource::BonjourConnection{QStringLiteral("MIDBooth")};
  memberSource.groupPassword = QStringLiteral("gp");
  const auto other = test::localChannel(QStringLiteral("Other"));
  CommunicationGroup group(QUuid::createUuid());
  group.name = QStringLiteral("Mine");
  group.channels = {member.id};
  f.setItems({member, other, group});
  open(group);
  EXPECT_TRUE(sheet->titleLabel()->text().isEmpty());
  // Without a title in its form, the sheet is still found and read by one.
  EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit Network Group"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet.get())->text(QAccessible::Name), QStringLiteral("Edit Network Group"));
  EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Done"));
  EXPECT_EQ(sheet->model()->selectedServiceID(), QStringLiteral("MIDBooth"));
  // The machine is not listed yet: nothing is asked until it is.
  EXPECT_EQ(f.lookup.count(QStringLiteral("service")), 0);
  // Publishing the machine is enough to start the request; the user picks nothing.
  f.discovery.publish({booth});
  ASSERT_EQ(f.lookup.count(QStringLiteral("service")), 1);
  f.lookup.answerNext(QStringLiteral("service"),
                      answer({sharedGroup(QStringLiteral("g1"), QStringLiteral("A"), {QStringLiteral("c1")}),
                              sharedGroup(QStringLiteral("g2"), QStringLiteral("B"), {QStringLiteral("c1"), QStringLiteral("c2")})}));
  // The choice comes from the group id in the stored member's source, not from the order of the
  // answer, where g1 is first.
  EXPECT_EQ(sheet->model()->selectedGroupID(), QStringLiteral("g2"));
  ASSERT_TRUE(sheet->confirmButton()->isEnabled());
  sheet->confirmButton()->click();
  const auto& items = f.data->configuration().channels();
  // Three items were stored. The old member goes and g2 brings two new ones: 3 - 1 + 2 = 4. The
  // unrelated channel moves to the front and the group stays behind its members.
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0].id(), other.id);
  const auto edited = *items[3].group();
  EXPECT_EQ(edited.id, group.id);
  // The user's own name is kept, although the machine calls this group "B".
  EXPECT_EQ(edited.name, QStringLiteral("Mine"));
  EXPECT_EQ(edited.channels, (QList<QUuid>{items[1].id(), items[2].id()}));
  EXPECT_NE(items[1].id(), member.id);
  // The stored password is carried over to the new channels, even though the answer says that the
  // group needs none.
  EXPECT_EQ(std::get<NetworkChannelSource>(items[1].channel()->source).groupPassword, QStringLiteral("gp"));
}

// Editing a subscription made by address: the stored machine is asked at once and the stored
// passwords are checked without an edit; the form keeps its rows at their natural heights.
TEST_F(NetworkGroupTest, EditingByAddressChecksTheStoredPasswordsAtOnceAndKeepsNaturalSizes) {
  auto member = test::networkChannel(QStringLiteral("Old"), QStringLiteral("Old"), QStringLiteral("g1"));
  auto& memberSource = std::get<NetworkChannelSource>(member.source);
  // The port differs from the default 25000, so the request below shows that the stored one was
  // used.
  memberSource.connection = NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), 25010};
  memberSource.machinePassword = QStringLiteral("mp");
  memberSource.groupPassword = QStringLiteral("gp");
  CommunicationGroup group(QUuid::createUuid());
  group.name = QStringLiteral("Mine");
  group.channels = {member.id};
  f.setItems({member, group});
  open(group);
  ASSERT_EQ(f.lookup.count(QStringLiteral("channels")), 1);  // no press of "Connect" needed
  EXPECT_EQ(f.lookup.requests.front().port, 25010);
  f.lookup.answerNext(QStringLiteral("channels"),
                      answer({sharedGroup(QStringLiteral("g1"), QStringLiteral("A"), {QStringLiteral("c1"), QStringLiteral("c2")},
                                          true)},
                             true));
  // Both password fields were filled from the stored member. The order is the same as when typing:
  // the machine is checked first, and its acceptance releases the group check.
  ASSERT_TRUE(test::waitUntil([&] { return f.lookup.count(QStringLiteral("machine")) > 0; }));
  f.lookup.validNext(QStringLiteral("machine"), true);
  ASSERT_EQ(f.lookup.count(QStringLiteral("group")), 1);
  f.lookup.validNext(QStringLiteral("group"), true);
  EXPECT_EQ(sheet->machinePasswordMark()->accessibleName(), QStringLiteral("checkmark.circle.fill"));
  EXPECT_TRUE(sheet->confirmButton()->isEnabled());

  // Unfolding the member list adds content that competes with the form's rows for height.
  sheet->memberChannelsToggle()->click();
  // Pending layout events have to run before the heights are read, or they would be those from
  // before the unfolding.
  QApplication::processEvents();
  for (QWidget* row : std::initializer_list<QWidget*>{sheet->groupPicker(), sheet->groupPasswordField(),
                                                      sheet->machinePasswordField(), sheet->hostField()}) {
    ASSERT_TRUE(row->isVisibleTo(sheet.get())) << row->objectName().toStdString();
    EXPECT_GE(row->height(), row->sizeHint().height()) << row->objectName().toStdString();
  }
}

}  // namespace
}  // namespace quorvel
