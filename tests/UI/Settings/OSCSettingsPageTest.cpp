/*
 * Checks the OSC settings page in both directions: clicks and typed values must reach the data
 * controller, and destinations set on the controller must appear as rows. OSCPage builds the page
 * on the shared settings fixture with a fixed list of one network interface, so the menu's rows
 * are known. Opening a destination is read from the view model's current page, which names the
 * destination by its id.
 */
#include "UI/Settings/OSCSettingsPage.h"

#include "SettingsTestSupport.h"

#include <QTest>

namespace quorvel::test {
namespace {

struct OSCPage : SettingsFixture {
  std::unique_ptr<OSCSettingsPage> page;
  OSCPage() {
    auto s = services();
    // Replaced before the page is built, so the interface menu does not depend on the machine that
    // runs the tests.
    s.networkInterfaces = [] {
      return QList<NetworkInterface>{{QStringLiteral("en0"), QStringLiteral("Ethernet"), {QStringLiteral("192.168.1.20")}}};
    };
    page = std::make_unique<OSCSettingsPage>(*data, viewModel, s);
    page->show();
  }
  // The row must exist and contain a label with this object name, since the text is read from it
  // directly.
  QString rowText(int row, const char* name) const {
    return page->destinationRows()[row]->findChild<QLabel*>(QString::fromLatin1(name))->text();
  }
};

TEST(OSCSettingsPage, ServerRowsShowOnlyWhileEnabledWithTheStoredValues) {
  OSCPage f;
  // The server starts out disabled in a fresh settings file, so its rows are hidden until the
  // switch is clicked.
  EXPECT_TRUE(f.page->serverRows()->isHidden());
  f.page->enableSwitch()->click();
  EXPECT_TRUE(f.data->oscServerConfiguration().isEnabled);
  EXPECT_FALSE(f.page->serverRows()->isHidden());
  EXPECT_EQ(f.page->interfaceMenu()->currentText(), QStringLiteral("All Interfaces"));
  EXPECT_EQ(f.page->interfaceMenu()->itemText(1), QStringLiteral("Ethernet (192.168.1.20)"));
  EXPECT_EQ(f.page->portField()->text(), QStringLiteral("9000"));
  EXPECT_TRUE(f.page->udpSwitch()->isChecked());
  EXPECT_TRUE(f.page->tcpSwitch()->isChecked());

  emit f.page->interfaceMenu()->activated(1);
  EXPECT_EQ(f.data->oscServerConfiguration().interface, QStringLiteral("en0"));
  emit f.page->interfaceMenu()->activated(0);
  // Choosing all interfaces stores no value at all, not an empty text.
  EXPECT_EQ(f.data->oscServerConfiguration().interface, std::nullopt);

  f.page->udpSwitch()->click();
  f.page->tcpSwitch()->click();
  // Both protocols may be off at once: switching off the second does not turn the first back on.
  EXPECT_FALSE(f.data->oscServerConfiguration().enableUDP);
  EXPECT_FALSE(f.data->oscServerConfiguration().enableTCP);
}

TEST(OSCSettingsPage, PortOutsideTheRangeIsNotStored) {
  OSCPage f;
  f.page->enableSwitch()->click();
  // Covers a number above the range, two below it and a text that is no number. Each one leaves
  // 9000 stored and the error visible, and the valid 9100 afterwards clears the error.
  for (const QString& typed : {QStringLiteral("70000"), QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("abc")}) {
    f.page->portField()->setText(typed);
    emit f.page->portField()->editingFinished();
    EXPECT_EQ(f.data->oscServerConfiguration().receivePort, 9000) << typed.toStdString();
    EXPECT_FALSE(f.page->portError()->isHidden());
  }
  f.page->portField()->setText(QStringLiteral("9100"));
  emit f.page->portField()->editingFinished();
  EXPECT_EQ(f.data->oscServerConfiguration().receivePort, 9100);
  EXPECT_TRUE(f.page->portError()->isHidden());
}

TEST(OSCSettingsPage, AddDestinationAppendsTheDefaultAndOpensIt) {
  OSCPage f;
  EXPECT_FALSE(f.page->emptyText()->isHidden());
  f.page->addButton()->click();
  ASSERT_EQ(f.data->oscDestinations().size(), 1);
  const auto added = f.data->oscDestinations()[0];
  EXPECT_EQ(added.host, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(added.port, 8000);
  EXPECT_EQ(added.transport, OSCDestination::Transport::udp);
  EXPECT_TRUE(added.isEnabled);
  EXPECT_TRUE(added.name.isEmpty());
  // Adding also navigates: the view model now points at the page of the new destination.
  EXPECT_EQ(f.viewModel.currentPage(), SettingsPage::oscDestinationPage(added.id));
  EXPECT_TRUE(f.page->emptyText()->isHidden());
  EXPECT_EQ(f.rowText(0, "name"), QStringLiteral("Untitled"));
  // Drawn as a placeholder, unlike a name: in italics and not in the colour of text.
  auto* untitled = f.page->destinationRows()[0]->findChild<QLabel*>(QStringLiteral("name"));
  EXPECT_TRUE(untitled->font().italic());
  EXPECT_NE(untitled->palette().color(untitled->foregroundRole()), f.page->palette().color(QPalette::WindowText));
  EXPECT_EQ(f.rowText(0, "address"), QStringLiteral("127.0.0.1:8000 UDP"));
  f.page->addButton()->click();
  ASSERT_EQ(f.data->oscDestinations().size(), 2);
  // Ids must differ even when the other values are the same defaults, because pages and deletions
  // address a destination by its id.
  EXPECT_NE(f.data->oscDestinations()[0].id, f.data->oscDestinations()[1].id);
}

TEST(OSCSettingsPage, RowsShowNamesAsPlainTextAndOpenOrDeleteTheirDestination) {
  OSCPage f;
  OSCDestination mixer;
  mixer.name = QStringLiteral("<b>Mixer</b>");
  mixer.host = QStringLiteral("10.0.0.5");
  mixer.port = 10023;
  mixer.transport = OSCDestination::Transport::tcp;
  mixer.isEnabled = false;
  OSCDestination other;
  other.name = QStringLiteral("Other");
  other.host = QStringLiteral("10.0.0.6");
  other.port = 9000;
  f.data->setOscDestinations({mixer, other});
  ASSERT_EQ(f.page->destinationRows().size(), 2);
  EXPECT_EQ(f.rowText(0, "name"), QStringLiteral("<b>Mixer</b>"));
  // text() returns the raw string whatever the format, so the check above would pass for rich text
  // too. The format is what shows that the tags are not interpreted.
  EXPECT_EQ(f.page->destinationRows()[0]->findChild<QLabel*>(QStringLiteral("name"))->textFormat(), Qt::PlainText);
  EXPECT_EQ(f.rowText(0, "address"), QStringLiteral("10.0.0.5:10023 TCP"));
  // The hollow circle marks the disabled mixer, the filled one the enabled destination.
  EXPECT_EQ(f.rowText(0, "status-dot"), QStringLiteral("\u25CB"));
  EXPECT_EQ(f.rowText(1, "status-dot"), QStringLiteral("\u25CF"));

  f.page->destinationRows()[1]->click();
  EXPECT_EQ(f.viewModel.currentPage(), SettingsPage::oscDestinationPage(other.id));

  f.page->deleteDestination(mixer.id);
  ASSERT_EQ(f.data->oscDestinations().size(), 1);
  // Takes row positions, not ids. Once the mixer is gone the other destination has moved up from
  // row 1 to row 0.
  f.page->deleteDestinations({0});
  EXPECT_TRUE(f.data->oscDestinations().isEmpty());
  EXPECT_FALSE(f.page->emptyText()->isHidden());
}

}  // namespace
}  // namespace quorvel::test
