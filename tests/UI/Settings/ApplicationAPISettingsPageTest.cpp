/*
 * Drives the API settings page through its own widgets and through the data controller beneath it,
 * then checks that the two agree. A test builds an ApiPage, puts the data into a starting state,
 * clicks or types, and reads back both the stored value and what the page shows. Effects outside
 * the page are read from the fixture: opened links, saved keys, and a flag that makes the keyring
 * refuse. The API is switched on before the settings are used, because their section is disabled
 * while it is off and a disabled button ignores click().
 */
#include "UI/Settings/ApplicationAPISettingsPage.h"

#include "SettingsTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

namespace quorvel::test {
namespace {

// Twelve bullets whatever the key is, so the mask does not give away its length: the ten
// characters of "secret-key" and a missing key both show these twelve.
const QString kMask = QString(12, QChar(0x2022));

// The base is built before `page` and destroyed after it, so the data handed to the page exists
// for the page's whole life. The page is shown at once because visibility checks such as the one
// on the error message box need a shown window.
struct ApiPage : SettingsFixture {
  ApplicationAPISettingsPage page{*data, services()};
  ApiPage() { page.show(); }
};

TEST(ApplicationAPISettingsPage, SwitchedOffGreysTheSettingsAndShowsNoStatusOrLink) {
  ApiPage f;
  // A port is bound although the switch is off, so the checks below prove that the switch alone is
  // enough to hide status and link. isHidden() reads the widget's own hidden flag, so a row merely
  // inside a hidden parent would not pass.
  f.data->setApiBoundPort(24480);
  EXPECT_FALSE(f.page.enableSwitch()->isChecked());
  EXPECT_FALSE(f.page.settingsSection()->isEnabled());
  EXPECT_TRUE(f.page.statusRow()->isHidden());
  EXPECT_TRUE(f.page.documentationLink()->isHidden());
}

TEST(ApplicationAPISettingsPage, StatusFollowsTheBoundPortAndTheLinkUsesIt) {
  ApiPage f;
  f.page.enableSwitch()->click();
  EXPECT_TRUE(f.data->apiEnabled());
  EXPECT_TRUE(f.page.settingsSection()->isEnabled());
  // Switching on only stores the wish to run. Until a bound port is reported the status stays
  // "Stopped" and there is no address to link to.
  EXPECT_EQ(f.page.statusLabel()->text(), QStringLiteral("Stopped"));
  EXPECT_TRUE(f.page.documentationLink()->isHidden());

  // German groups digits, so a port formatted by the default locale would read "24.480". The
  // locale is German just while the port changes, which is when the label has to be rewritten, and
  // it is put back before any check so that a failing assertion cannot leave it set for later
  // tests.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  f.data->setApiBoundPort(24480);
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(f.page.statusLabel()->text(), QStringLiteral("Listening on port 24480"));
  ASSERT_FALSE(f.page.documentationLink()->isHidden());
  f.page.documentationLink()->click();
  // Has to stop the test on failure, since the next lines index the first entry.
  ASSERT_EQ(f.openedUrls.size(), 1u);
  EXPECT_EQ(f.openedUrls[0].scheme(), QStringLiteral("http"));
  EXPECT_EQ(f.openedUrls[0].port(), 24480);
  EXPECT_EQ(f.openedUrls[0].path(), QStringLiteral("/docs"));

  // Losing the port while the switch stays on must take back both the status text and the link.
  f.data->setApiBoundPort(std::nullopt);
  EXPECT_EQ(f.page.statusLabel()->text(), QStringLiteral("Stopped"));
  EXPECT_TRUE(f.page.documentationLink()->isHidden());
}

TEST(ApplicationAPISettingsPage, PortIsStoredOnlyWhenValid) {
  ApiPage f;
  f.data->setApiEnabled(true);
  auto* field = f.page.portField();
  // The field starts with the default port although nothing has been typed or stored by this test.
  EXPECT_EQ(field->text(), QStringLiteral("24480"));
  struct Case {
    QString typed;
    bool valid;
  };
  // The rejected values come first, so the stored port stays 24480 through four cases. 0 and 65536
  // lie just outside the range, 65535 and 1 are its two ends, and the first accepted value also
  // has to clear the error left by "port".
  for (const Case& c : {Case{QStringLiteral("0"), false}, Case{QStringLiteral("65536"), false},
                        Case{QStringLiteral("-5"), false}, Case{QStringLiteral("port"), false},
                        Case{QStringLiteral("65535"), true}, Case{QStringLiteral("1"), true}}) {
    // Read anew in each case, because an accepted value changes what a later refusal would have to
    // leave alone.
    const int before = f.data->apiPort();
    field->setFocus();
    // Selecting everything makes the typed text replace the old port; otherwise "1" would be added
    // to the digits already there. Return then commits the entry.
    field->selectAll();
    QTest::keyClicks(field, c.typed);
    QTest::keyClick(field, Qt::Key_Return);
    SCOPED_TRACE(c.typed.toStdString());
    if (c.valid) {
      EXPECT_EQ(f.data->apiPort(), c.typed.toInt());
      EXPECT_TRUE(f.page.portError()->isHidden());
    } else {
      EXPECT_EQ(f.data->apiPort(), before);
      EXPECT_FALSE(f.page.portError()->isHidden());
      EXPECT_EQ(f.page.portError()->text(), QStringLiteral("The port must be a whole number from 1 to 65535."));
    }
  }
}

TEST(ApplicationAPISettingsPage, KeyStartsMaskedAndRevealShowsItOrSaysThereIsNone) {
  ApiPage f;
  f.data->setApiEnabled(true);
  EXPECT_TRUE(f.page.keyRow()->isHidden());
  f.data->setApiAuthEnabled(true);
  ASSERT_FALSE(f.page.keyRow()->isHidden());
  // With no key stored the mask is shown all the same, so a masked row does not tell whether a key
  // exists. Only the disabled Copy button and the reveal do.
  EXPECT_EQ(f.page.keyLabel()->fullText(), kMask);
  EXPECT_FALSE(f.page.copyButton()->isEnabled());
  f.page.revealButton()->click();
  EXPECT_EQ(f.page.keyLabel()->fullText(), QStringLiteral("No key generated"));

  f.data->setApiKey(QStringLiteral("secret-key"));
  // The reveal is still on from the click above, so a key arriving now appears in plain text
  // without another click. The next click turns it off again.
  EXPECT_EQ(f.page.keyLabel()->fullText(), QStringLiteral("secret-key"));
  EXPECT_TRUE(f.page.copyButton()->isEnabled());
  f.page.revealButton()->click();
  EXPECT_EQ(f.page.keyLabel()->fullText(), kMask);

  // A page made again masks the key again.
  ApplicationAPISettingsPage again(*f.data, f.services());
  EXPECT_EQ(again.keyLabel()->fullText(), kMask);
}

// However narrow the page, the revealed key stays inside it and Regenerate stays beside its
// title: the key whole and selectable where it fits, shortened in the middle with the whole
// key in its tooltip where it does not.
TEST(ApplicationAPISettingsPage, ARevealedKeyStaysInsideThePageWithRegenerateInReach) {
  const QString key = QStringLiteral("q7Vd2mX9kP4rT1wZ8nB3cF6hJ0sL5yA2eG9uI4oK7tR");
  // Collects which of the two outcomes each width gave. It must end up holding both, or one branch
  // of the loop below was not exercised and the test proved less than it claims.
  QSet<bool> shortened;
  for (int width : {720, 300}) {
    SCOPED_TRACE(width);
    ApiPage f;
    f.data->setApiEnabled(true);
    f.data->setApiAuthEnabled(true);
    f.data->setApiKey(key);
    f.page.revealButton()->click();
    f.page.resize(width, 600);
    // The resize reaches the child widgets only through layout events. Measuring before the window
    // is exposed and the events have run would read old positions.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.page));
    QCoreApplication::processEvents();
    ElidedLabel* label = f.page.keyLabel();
    for (QWidget* widget : std::initializer_list<QWidget*>{label, f.page.regenerateButton(), f.page.copyButton(),
                                                           f.page.revealButton()}) {
      // The widgets sit in nested containers, so their position is translated into page
      // coordinates before it is compared with the page's rectangle.
      const QRect box(widget->mapTo(&f.page, QPoint()), widget->size());
      EXPECT_TRUE(f.page.rect().contains(box)) << widget->metaObject()->className() << " at " << box.x() << "+"
                                               << box.width() << " in a page " << f.page.width() << " px wide";
    }
    const QString shown = label->text();
    // Compares the width of the text really drawn with the room inside the label, which catches a
    // text that is cut off although the label itself fits in the page.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    shortened.insert(shown != key);
    if (shown == key) {
      EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
      EXPECT_TRUE(label->toolTip().isEmpty());
    } else {
      EXPECT_TRUE(shown.startsWith(key.left(4)) && shown.endsWith(key.right(4)) && shown.contains(QChar(0x2026)))
          << shown.toStdString();
      EXPECT_EQ(label->toolTip(), key);
      // A copy of the shortened text would not be the key: Copy is the way.
      EXPECT_FALSE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
  }
  EXPECT_EQ(shortened, (QSet<bool>{false, true})) << "the widths did not show the key both whole and shortened";
}

TEST(ApplicationAPISettingsPage, CopyPutsExactlyTheKeyOnTheClipboard) {
  ApiPage f;
  f.data->setApiEnabled(true);
  f.data->setApiAuthEnabled(true);
  f.data->setApiKey(QStringLiteral("abc-DEF_123"));
  // The clipboard outlives a single test, so it is filled with another text first; a key left
  // there earlier could otherwise make the check pass. The key is still masked when Copy is
  // pressed, so the copied text has to come from the data and not from the label.
  QApplication::clipboard()->setText(QStringLiteral("something else"));
  f.page.copyButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc-DEF_123"));
}

TEST(ApplicationAPISettingsPage, RegenerateStoresAndAssignsANewKeyAtOnce) {
  ApiPage f;
  f.data->setApiEnabled(true);
  f.data->setApiAuthEnabled(true);
  f.data->setApiKey(QStringLiteral("old"));
  f.page.regenerateButton()->click();
  // The new key must reach both places: the data the page reads and the list of keys given to the
  // keyring. It stays masked afterwards, since regenerating does not reveal.
  EXPECT_EQ(f.data->apiKey(), QStringLiteral("generated-key-1"));
  EXPECT_EQ(f.savedKeys, std::vector<QString>{QStringLiteral("generated-key-1")});
  EXPECT_EQ(f.page.keyLabel()->fullText(), kMask);
}

TEST(ApplicationAPISettingsPage, ARegeneratedKeyTheKeyringRefusesIsShownAsAnErrorAndTheOldKeyStays) {
  ApiPage f;
  f.data->setApiEnabled(true);
  f.data->setApiAuthEnabled(true);
  f.data->setApiKey(QStringLiteral("old"));
  // With the keyring refusing, the new key must not replace the old one in the data, or the
  // application would use a key that is gone after a restart.
  f.keyringAccepts = false;
  f.page.regenerateButton()->click();
  EXPECT_EQ(f.data->apiKey(), QStringLiteral("old"));
  ASSERT_NE(f.page.errorAlert()->messageBox(), nullptr) << "the failure is shown, not swallowed";
  EXPECT_TRUE(f.page.errorAlert()->messageBox()->isVisible());
  EXPECT_EQ(f.page.errorAlert()->messageBox()->text(), QStringLiteral("The new API key could not be stored"));
}

// Authentication on and no key (the keyring refused the one made at start): the page says why
// the API is stopped, and a key the keyring takes clears it.
TEST(ApplicationAPISettingsPage, AKeyTheKeyringRefusedIsTheReasonTheAPIIsStopped) {
  ApiPage f;
  f.data->setApiEnabled(true);
  EXPECT_TRUE(f.page.keyProblem()->isHidden()) << "no authentication, no key needed";
  f.data->setApiAuthEnabled(true);
  ASSERT_FALSE(f.data->apiKey());
  EXPECT_EQ(f.page.statusLabel()->text(), QStringLiteral("Stopped: no API key"));
  ASSERT_FALSE(f.page.keyProblem()->isHidden());
  EXPECT_TRUE(f.page.keyProblem()->text().startsWith(QStringLiteral("The keyring did not store an API key")));

  f.keyringAccepts = false;
  f.page.regenerateButton()->click();
  EXPECT_FALSE(f.page.keyProblem()->isHidden()) << "still no key";
  // Takes away the alert of the refused attempt before trying again, so that only the second
  // attempt's result remains on the page.
  f.page.errorAlert()->setError(std::nullopt);

  f.keyringAccepts = true;
  f.page.regenerateButton()->click();
  ASSERT_TRUE(f.data->apiKey());
  EXPECT_TRUE(f.page.keyProblem()->isHidden());
  // The reason disappears but the status is still "Stopped", because no port has been bound in
  // this test.
  EXPECT_EQ(f.page.statusLabel()->text(), QStringLiteral("Stopped"));
}

TEST(ApplicationAPISettingsPage, TurningAuthenticationOffHidesButKeepsTheKey) {
  ApiPage f;
  f.data->setApiEnabled(true);
  f.data->setApiAuthEnabled(true);
  f.data->setApiKey(QStringLiteral("kept"));
  // Switched off and on again without setting a key in between, so the text revealed at the end
  // can only be the one stored before.
  f.page.authenticationSwitch()->click();
  EXPECT_FALSE(f.data->apiAuthEnabled());
  EXPECT_TRUE(f.page.keyRow()->isHidden());
  f.page.authenticationSwitch()->click();
  EXPECT_EQ(f.data->apiKey(), QStringLiteral("kept"));
  f.page.revealButton()->click();
  EXPECT_EQ(f.page.keyLabel()->fullText(), QStringLiteral("kept"));
}

TEST(ApplicationAPISettingsPage, WarnsThatTheNetworkCanControlTheAppWhileOpenWithoutAuthentication) {
  ApiPage f;
  // Traces the rule that the warning needs the API on and authentication off: off hides it, on
  // shows it, authentication hides it, removing authentication brings it back, and switching the
  // API off hides it once more.
  EXPECT_TRUE(f.page.openAccessWarning()->isHidden());
  f.page.enableSwitch()->click();
  ASSERT_FALSE(f.page.openAccessWarning()->isHidden());
  EXPECT_TRUE(f.page.openAccessWarning()->text().contains(QStringLiteral("anyone on your local network")));
  f.page.authenticationSwitch()->click();
  EXPECT_TRUE(f.page.openAccessWarning()->isHidden());
  f.page.authenticationSwitch()->click();
  EXPECT_FALSE(f.page.openAccessWarning()->isHidden());
  f.page.enableSwitch()->click();
  EXPECT_TRUE(f.page.openAccessWarning()->isHidden());
}

}  // namespace
}  // namespace quorvel::test
