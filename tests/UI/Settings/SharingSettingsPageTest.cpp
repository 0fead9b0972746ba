/*
 * Checks the network sharing page against the stored network settings, in both directions. The
 * tests work the switch, menus and text fields and read the settings back, or store settings first
 * and look at what the page shows. The machine password and the port are taken over when editing
 * finishes, while the broadcast name is stored as it is typed. The list of network interfaces is
 * fixed, so the menu texts don't depend on the machine.
 */
#include "UI/Settings/SharingSettingsPage.h"

#include "NetworkUtility/NetworkInfo.h"
#include "SettingsTestSupport.h"
#include "UI/Helpers/SensitiveTextField.h"

#include <QSignalSpy>
#include <QTest>

namespace quorvel::test {
namespace {

// The page is made by open() and not by the constructor, so a test can store settings or channels
// beforehand. It is destroyed before the data it works on.
struct SharingPage : SettingsFixture {
  std::unique_ptr<SharingSettingsPage> page;
  void open() {
    auto s = services();
    s.networkInterfaces = [] {
      return QList<NetworkInterface>{{QStringLiteral("en0"), QStringLiteral("Ethernet"), {QStringLiteral("192.168.1.20")}},
                                     {QStringLiteral("en1"), QStringLiteral("Wi-Fi"), {QStringLiteral("fd00::1")}}};
    };
    page = std::make_unique<SharingSettingsPage>(*data, s);
    page->show();
  }
};

TEST(SharingSettingsPage, OffGreysTheBroadcastSettingsButKeepsTheInformationReadable) {
  SharingPage f;
  f.open();
  EXPECT_FALSE(f.page->broadcastSection()->isEnabled());
  EXPECT_EQ(f.page->hostNameValue()->text(), NetworkInfo::hostName());
  EXPECT_EQ(f.page->machineIDValue()->text(), NetworkInfo::deviceIdentifier());
  EXPECT_FALSE(f.page->addressValue()->text().isEmpty());
  // The address sits outside the section that is greyed out, so it can be read while sharing is
  // off.
  EXPECT_TRUE(f.page->addressValue()->isEnabled());
  f.page->enableSwitch()->click();
  EXPECT_TRUE(f.data->networkSettings().enabled);
  EXPECT_TRUE(f.page->broadcastSection()->isEnabled());
  EXPECT_EQ(f.page->portField()->text(), QStringLiteral("25000"));
}

// A channel received under another machine's password, in a shared group without a
// password of ours: the page names it and says why; a machine password lifts it.
TEST(SharingSettingsPage, SaysWhichReceivedChannelsAreLeftOutAndWhy) {
  SharingPage f;
  CommunicationChannel locked(QUuid::createUuid());
  locked.name = QStringLiteral("Their <i>Stage</i>");
  NetworkChannelSource source;
  source.channelPassword = QStringLiteral("theirs");
  locked.source = source;
  CommunicationGroup group(QUuid::createUuid());
  group.shareOnNetwork = true;
  // The group refers to its channel by id, so it has to use the id of the very channel stored with
  // it.
  group.channels = {locked.id};
  f.data->modifyConfiguration([&](SessionConfiguration& c) { c.setChannels({locked, group}); });
  f.open();
  f.page->enableSwitch()->click();
  ASSERT_FALSE(f.page->withheldNotice()->isHidden());
  // The channel name comes from another machine, so its tags must appear as text inside the
  // quotation marks and not as formatting.
  EXPECT_TRUE(f.page->withheldNotice()->text().contains(QStringLiteral("\u201CTheir <i>Stage</i>\u201D")));
  EXPECT_TRUE(f.page->withheldNotice()->text().contains(QStringLiteral("under a password")));
  EXPECT_EQ(f.page->withheldNotice()->textFormat(), Qt::PlainText);

  f.page->passwordField()->lineEdit()->setText(QStringLiteral("ours"));
  // Setting the text from code doesn't send editingFinished, and the password counts only after
  // that signal.
  emit f.page->passwordField()->lineEdit()->editingFinished();
  EXPECT_TRUE(f.page->withheldNotice()->isHidden());
}

TEST(SharingSettingsPage, EveryControlWritesItsField) {
  SharingPage f;
  f.open();
  f.page->enableSwitch()->click();
  // Only the signal is sent and the menu's own row isn't changed, so the page has to go by the row
  // it is given. Row 1 is the first interface; row 0 takes the fixed choice away again.
  emit f.page->interfaceMenu()->activated(1);
  EXPECT_EQ(f.data->networkSettings().interface, QStringLiteral("en0"));
  emit f.page->interfaceMenu()->activated(0);
  EXPECT_EQ(f.data->networkSettings().interface, QString());

  EXPECT_EQ(f.page->nameField()->placeholderText(), NetworkInfo::hostName());
  emit f.page->nameField()->textEdited(QStringLiteral("Stage <Left>"));
  EXPECT_EQ(f.data->networkSettings().broadcastName, QStringLiteral("Stage <Left>"));

  // 65536 is one above the highest port number, x is no number and 0 is refused as well. Each
  // leaves the stored 25000 alone and shows the error.
  for (const QString& typed : {QStringLiteral("65536"), QStringLiteral("x"), QStringLiteral("0")}) {
    f.page->portField()->setText(typed);
    emit f.page->portField()->editingFinished();
    EXPECT_EQ(f.data->networkSettings().port, 25000) << typed.toStdString();
    EXPECT_FALSE(f.page->portError()->isHidden());
  }
  f.page->portField()->setText(QStringLiteral("25001"));
  emit f.page->portField()->editingFinished();
  EXPECT_EQ(f.data->networkSettings().port, 25001);

  f.page->passwordField()->lineEdit()->setText(QStringLiteral("s3cret"));
  emit f.page->passwordField()->lineEdit()->editingFinished();
  EXPECT_EQ(f.data->networkSettings().machinePassword, QStringLiteral("s3cret"));
}

// Typing a new machine password changes nothing until editing is finished; then it is
// applied once, and a settings change meanwhile does not undo the typing.
TEST(SharingSettingsPage, TheMachinePasswordTakesEffectWhenEditingIsFinished) {
  SharingPage f;
  NetworkSettings settings;
  settings.enabled = true;
  settings.machinePassword = QStringLiteral("old");
  f.data->setNetworkSettings(settings);
  f.open();
  QSignalSpy changes(f.data.get(), &DataController::networkSettingsChanged);
  auto* edit = f.page->passwordField()->lineEdit();
  edit->setFocus();
  // Puts the cursor behind "old" without selecting it, so the keys add to the text and don't
  // replace it.
  edit->end(false);
  QTest::keyClicks(edit, QStringLiteral("-n"));
  settings.broadcastName = QStringLiteral("Stage");  // another field changes meanwhile
  // These settings still carry the password "old". If the page simply reloaded its fields on this
  // change, the "-n" typed so far would be lost.
  f.data->setNetworkSettings(settings);
  QTest::keyClicks(edit, QStringLiteral("ew"));
  EXPECT_EQ(edit->text(), QStringLiteral("old-new"));
  EXPECT_EQ(f.data->networkSettings().machinePassword, QStringLiteral("old"));
  // Taken after the other field's change, so only signals caused by Return are counted.
  const auto before = changes.count();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(f.data->networkSettings().machinePassword, QStringLiteral("old-new"));
  // The password must be written into the current settings. A copy kept from when the page opened
  // would wipe out the new name.
  EXPECT_EQ(f.data->networkSettings().broadcastName, QStringLiteral("Stage"));
  EXPECT_EQ(changes.count(), before + 1);
}

TEST(SharingSettingsPage, AStoredPasswordStartsMaskedAndNoneStartsPlain) {
  {
    SharingPage f;
    NetworkSettings settings;
    settings.machinePassword = QStringLiteral("kept");
    f.data->setNetworkSettings(settings);
    f.open();
    EXPECT_TRUE(f.page->passwordField()->isTextHidden());
    EXPECT_EQ(f.page->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
  }
  {
    SharingPage f;
    f.open();
    EXPECT_FALSE(f.page->passwordField()->isTextHidden());
    EXPECT_EQ(f.page->passwordField()->lineEdit()->placeholderText(), QStringLiteral("No Password"));
  }
}

TEST(SharingSettingsPage, AnInterfaceThatIsGoneStaysChosenByName) {
  SharingPage f;
  NetworkSettings settings;
  // This interface is not among the two in the list. The menu keeps showing its stored name and
  // the present interfaces keep rows 1 and 2.
  settings.interface = QStringLiteral("en7");
  f.data->setNetworkSettings(settings);
  f.open();
  EXPECT_EQ(f.page->interfaceMenu()->currentText(), QStringLiteral("en7"));
  EXPECT_EQ(f.page->interfaceMenu()->itemText(1), QStringLiteral("Ethernet (192.168.1.20)"));
  EXPECT_EQ(f.page->interfaceMenu()->itemText(2), QStringLiteral("Wi-Fi"));
}

}  // namespace
}  // namespace quorvel::test
