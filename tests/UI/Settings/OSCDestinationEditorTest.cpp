/*
 * Drives the destination editor through its own widgets and checks what reaches the data
 * controller, the OSC service and the activity log. EditorFixture stores one destination called
 * "Desk" and opens the editor on its id, so an edit travels from a field's signal into the stored
 * list and from there to the service. Health checks finish asynchronously, so those tests wait
 * until isTesting() turns false before they read the log or the health lines. Deleting goes
 * through a question that the tests answer by clicking one of its buttons.
 */
#include "UI/Settings/OSCDestinationEditor.h"

#include "CommonHelpers/ActorRuntime.h"
#include "Control/ActivityLog.h"
#include "Control/OSCHelper.h"
#include "Control/PatternLibrary.h"
#include "SettingsTestSupport.h"
#include "UI/Helpers/BusyIndicator.h"
#include "UI/Helpers/ElidedLabel.h"
#include "UI/Helpers/StatusColors.h"
#include "UI/Icons/StatusSymbol.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QUdpSocket>

namespace quorvel::test {
namespace {

DeviceProfile profile(const QString& device, std::optional<std::uint16_t> port) {
  DeviceProfile p;
  p.device = device;
  p.version = QStringLiteral("1");
  p.defaultPort = port;
  p.updated = QDateTime::currentDateTimeUtc();
  return p;
}

// Shown, and drawn in `color` (the inside of the filled symbol is that colour exactly).
bool showsMarkIn(QWidget* mark, const QColor& color) {
  if (mark->isHidden()) return false;
  const QImage image = mark->grab().toImage();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // rgb() leaves the alpha channel out, so the comparison is on red, green and blue, and one
      // matching pixel is enough.
      if (image.pixelColor(x, y).rgb() == color.rgb()) return true;
    }
  }
  return false;
}

// Owns the editor and what it works with. Members are destroyed in reverse order and before those
// of SettingsFixture, so the runtime outlives the service made from it, and the data controller
// outlives both.
struct EditorFixture : SettingsFixture {
  ActorRuntime runtime{1};
  std::shared_ptr<OSCHelper> osc = OSCHelper::create(runtime);
  PatternLibrary patterns{settings, nullptr, dir.filePath(QStringLiteral("none.json"))};
  ActivityLog log;
  OSCDestination desk;
  std::unique_ptr<OSCDestinationEditor> editor;

  EditorFixture() {
    // One profile with a default port and one without, so that both outcomes of choosing a profile
    // can be tested.
    patterns.mergeRemoteProfiles({profile(QStringLiteral("Desk One"), 8765), profile(QStringLiteral("No Port"), std::nullopt)});
    desk.name = QStringLiteral("Desk");
    desk.host = QStringLiteral("127.0.0.1");
    desk.port = 8000;
    // The OSC service follows the list as the application's does (the controller here has none).
    QObject::connect(data.get(), &DataController::oscDestinationsChanged, data.get(),
                     [this] { osc->updateDestinations(data->oscDestinations()); });
    // Set after the connection is made, so the service hears of this first list too. The other way
    // round it would not know the desk until the next change.
    data->setOscDestinations({desk});
    editor = std::make_unique<OSCDestinationEditor>(*data, desk.id, OSCDestinationEditor::Services{osc, &patterns, &log});
    editor->show();
  }
  // The editor goes first because it was given the service, the patterns and the log. Shutdown
  // reports through a callback, so the destructor waits for it before the members, the runtime
  // among them, are destroyed.
  ~EditorFixture() {
    editor.reset();
    bool closed = false;
    osc->shutdown([&closed] { closed = true; });
    waitUntil([&closed] { return closed; });
  }
  // value(0) gives a default destination when the list is empty, where indexing would be invalid.
  OSCDestination stored() const { return data->oscDestinations().value(0); }
};

TEST(OSCDestinationEditor, EditsAreStoredAtOnceAndTheTitleFollowsTheName) {
  EditorFixture f;
  EXPECT_EQ(f.editor->title(), QStringLiteral("Desk"));
  f.editor->nameField()->clear();
  // Changing a QLineEdit from code does not send textEdited, which stands for typing, so the tests
  // emit it after setting the text.
  emit f.editor->nameField()->textEdited(QString());
  EXPECT_EQ(f.stored().name, QString());
  EXPECT_EQ(f.editor->titleLabel()->fullText(), QStringLiteral("Untitled Destination"));
  f.editor->hostField()->setText(QStringLiteral("10.1.1.1"));
  emit f.editor->hostField()->textEdited(QStringLiteral("10.1.1.1"));
  EXPECT_EQ(f.stored().host, QStringLiteral("10.1.1.1"));
  emit f.editor->transportMenu()->activated(1);
  EXPECT_EQ(f.stored().transport, OSCDestination::Transport::tcp);

  // 65536 is one above the highest port and 0 is refused as well, so the stored port stays at 8000
  // both times. The valid 53000 is then stored and hides the error again.
  f.editor->portField()->setText(QStringLiteral("65536"));
  emit f.editor->portField()->editingFinished();
  EXPECT_EQ(f.stored().port, 8000);
  EXPECT_FALSE(f.editor->portError()->isHidden());
  f.editor->portField()->setText(QStringLiteral("0"));
  emit f.editor->portField()->editingFinished();
  EXPECT_EQ(f.stored().port, 8000);
  f.editor->portField()->setText(QStringLiteral("53000"));
  emit f.editor->portField()->editingFinished();
  EXPECT_EQ(f.stored().port, 53000);
  EXPECT_TRUE(f.editor->portError()->isHidden());
}

// A destination without a name is titled by the placeholder, drawn as the list draws it (in
// italics and the secondary colour), never as a name; a name typed later is drawn as a name.
TEST(OSCDestinationEditor, AnUnnamedDestinationsTitleIsDrawnAsAPlaceholder) {
  EditorFixture f;
  ElidedLabel* title = f.editor->titleLabel();
  const QColor nameColor = f.editor->palette().color(QPalette::WindowText);
  auto name = [&](const QString& text) {
    f.editor->nameField()->setText(text);
    emit f.editor->nameField()->textEdited(text);
  };
  struct Case {
    QString typed;
    QString title;
    bool placeholder;
  };
  // The order takes the title from placeholder to name and back, so a style that is set but never
  // undone would show. A name of spaces counts as no name.
  for (const Case& c : {Case{QString(), QStringLiteral("Untitled Destination"), true},
                        Case{QStringLiteral("Front Desk"), QStringLiteral("Front Desk"), false},
                        Case{QStringLiteral("   "), QStringLiteral("Untitled Destination"), true}}) {
    name(c.typed);
    EXPECT_EQ(title->fullText(), c.title);
    EXPECT_EQ(title->font().italic(), c.placeholder) << c.title.toStdString();
    EXPECT_EQ(title->font().bold(), true) << "still the page's title";
    EXPECT_EQ(title->palette().color(QPalette::WindowText) != nameColor, c.placeholder)
        << c.title.toStdString() << " in " << title->palette().color(QPalette::WindowText).name().toStdString();
  }
}

// A long name is cut with "…" in the editor's title and said whole in its tooltip, so the
// editor keeps the width of its pane.
TEST(OSCDestinationEditor, ALongNameIsCutInTheTitleAndTheEditorKeepsItsWidth) {
  EditorFixture f;
  // The text has 17 characters, so twelve copies make 204, cut here to 200.
  const QString longName = QStringLiteral("Lighting console ").repeated(12).left(200);
  f.editor->nameField()->setText(longName);
  emit f.editor->nameField()->textEdited(longName);
  ASSERT_EQ(f.stored().name, longName);
  f.editor->resize(560, 700);
  QCoreApplication::processEvents();
  // The smallest width the editor asks for must also fit, or the long title would push the pane
  // wider however the editor was resized.
  EXPECT_LE(f.editor->minimumSizeHint().width(), 560);
  ElidedLabel* title = f.editor->titleLabel();
  EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
  // Mapped into the editor's coordinates, since the label's own rectangle starts at its own left
  // edge and not at the editor's.
  EXPECT_LE(title->mapTo(f.editor.get(), title->rect().topRight()).x(), 560);
  EXPECT_EQ(title->toolTip(), longName);
}

TEST(OSCDestinationEditor, AProfileWithADefaultPortSetsThePort) {
  EditorFixture f;
  const int deskOne = f.editor->profileMenu()->findText(QStringLiteral("Desk One"));
  const int noPort = f.editor->profileMenu()->findText(QStringLiteral("No Port"));
  // findText() gives -1 for a missing entry and row 0 is "None", so anything above 0 is a real
  // profile.
  ASSERT_GT(deskOne, 0);
  ASSERT_GT(noPort, 0);
  EXPECT_EQ(f.editor->profileMenu()->itemText(0), QStringLiteral("None"));
  emit f.editor->profileMenu()->activated(deskOne);
  EXPECT_EQ(f.stored().deviceProfile, QStringLiteral("Desk One"));
  EXPECT_EQ(f.stored().port, 8765);
  EXPECT_EQ(f.editor->portField()->text(), QStringLiteral("8765"));
  // 9001 differs from both the profile's 8765 and the original 8000. If choosing "No Port" or
  // "None" touched the port, the checks below would see it.
  f.editor->portField()->setText(QStringLiteral("9001"));
  emit f.editor->portField()->editingFinished();
  emit f.editor->profileMenu()->activated(noPort);
  EXPECT_EQ(f.stored().port, 9001);
  emit f.editor->profileMenu()->activated(0);
  EXPECT_EQ(f.stored().deviceProfile, std::nullopt);
  EXPECT_EQ(f.stored().port, 9001);
}

TEST(OSCDestinationEditor, ADisabledDestinationCannotBeTested) {
  EditorFixture f;
  EXPECT_TRUE(f.editor->testButton()->isEnabled());
  f.editor->enabledSwitch()->click();
  EXPECT_FALSE(f.stored().isEnabled);
  EXPECT_FALSE(f.editor->testButton()->isEnabled());
  f.editor->enabledSwitch()->click();
  EXPECT_TRUE(f.editor->testButton()->isEnabled());
}

TEST(OSCDestinationEditor, NoHealthIsShownBeforeAnythingWasSent) {
  EditorFixture f;
  // Lets the event loop run for a while first, so that a health report arriving late would have
  // shown the section by the time it is checked.
  spinEventLoop(std::chrono::milliseconds(50));
  EXPECT_TRUE(f.editor->healthSection()->isHidden());
}

TEST(OSCDestinationEditor, AUdpTestPassesAndShowsTheLastSuccess) {
  EditorFixture f;
  QUdpSocket receiver;
  // Binding to port 0 lets the system pick a free one, which is then typed into the editor. A
  // fixed number could already be in use.
  ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
  f.editor->portField()->setText(QString::number(receiver.localPort()));
  emit f.editor->portField()->editingFinished();
  f.editor->testButton()->click();
  // These three checks run before the event loop turns again, so the click itself must have put
  // the editor into its testing state.
  EXPECT_TRUE(f.editor->isTesting());
  EXPECT_FALSE(f.editor->testButton()->isEnabled());
  EXPECT_FALSE(f.editor->testSpinner()->isHidden());
  ASSERT_TRUE(waitUntil([&] { return !f.editor->isTesting(); }));
  ASSERT_FALSE(f.log.entries().isEmpty());
  EXPECT_EQ(f.log.entries().last().summary,
            QStringLiteral("Health check passed: Desk (127.0.0.1:%1)").arg(receiver.localPort()));
  EXPECT_FALSE(f.editor->healthSection()->isHidden());
  EXPECT_TRUE(f.editor->successLine()->text().startsWith(QStringLiteral("Last success: ")));
  EXPECT_TRUE(showsMarkIn(f.editor->successMark(), StatusColors::color(Tone::success, f.editor->palette())));
  EXPECT_TRUE(f.editor->failureMark()->isHidden());
  EXPECT_TRUE(f.editor->testButton()->isEnabled());
  // Waited for separately, because the end of the check does not say that the datagram has already
  // reached the receiving socket.
  EXPECT_TRUE(waitUntil([&] { return receiver.hasPendingDatagrams(); }));
}

TEST(OSCDestinationEditor, TheLogNamesTheDestinationThatWasTestedNotOneEditedAfterwards) {
  EditorFixture f;
  QUdpSocket receiver;
  ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
  f.editor->portField()->setText(QString::number(receiver.localPort()));
  emit f.editor->portField()->editingFinished();
  f.editor->testButton()->click();
  // Edited before the answer arrives: the running test is still about the old port.
  f.editor->portField()->setText(QStringLiteral("9"));
  emit f.editor->portField()->editingFinished();
  ASSERT_EQ(f.stored().port, 9);
  ASSERT_TRUE(waitUntil([&] { return !f.editor->isTesting(); }));
  ASSERT_FALSE(f.log.entries().isEmpty());
  // The summary carries the receiver's port although 9 is stored by now, so the tested destination
  // must be remembered from the start of the test.
  EXPECT_EQ(f.log.entries().last().summary,
            QStringLiteral("Health check passed: Desk (127.0.0.1:%1)").arg(receiver.localPort()));
}

TEST(OSCDestinationEditor, AFailedTestIsLoggedAndShowsTheError) {
  EditorFixture f;
  // Port 0 cannot be typed, but a destination may arrive with it (an older document, the API).
  auto list = f.data->oscDestinations();
  list[0].port = 0;
  // Stored through the controller, which goes past the port field's own check. The field then has
  // to show the 0 it would refuse if typed.
  f.data->setOscDestinations(list);
  EXPECT_EQ(f.editor->portField()->text(), QStringLiteral("0"));
  f.editor->testButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !f.editor->isTesting(); }));
  EXPECT_EQ(f.log.entries().last().summary, QStringLiteral("Health check failed: Desk (127.0.0.1:0)"));
  EXPECT_FALSE(f.editor->failureLine()->isHidden());
  EXPECT_TRUE(f.editor->failureLine()->text().contains(QStringLiteral(" \u2014 ")));
  EXPECT_TRUE(showsMarkIn(f.editor->failureMark(), StatusColors::color(Tone::warning, f.editor->palette())));
}

// The answer to "Delete Destination"'s question, clicked as a person would.
void answerDeleteQuestion(const OSCDestinationEditor& editor, const QString& answer) {
  QMessageBox* question = editor.deleteQuestion();
  // A failed ASSERT or FAIL returns from this helper only. The calling test goes on, so its own
  // checks must still hold the outcome to account.
  ASSERT_NE(question, nullptr) << "Delete Destination asks first";
  ASSERT_TRUE(question->isVisible());
  for (QAbstractButton* button : question->buttons()) {
    if (button->text() == answer) {
      // Returns straight after the click, so the loop touches no further button of a question that
      // the click may have closed.
      button->click();
      return;
    }
  }
  FAIL() << "no button " << answer.toStdString();
}

TEST(OSCDestinationEditor, DeleteAsksFirstAndCancelKeepsTheDestination) {
  EditorFixture f;
  // The click returns while the question is still open, so the test can inspect it and answer it
  // afterwards.
  f.editor->deleteButton()->click();
  EXPECT_EQ(f.data->oscDestinations().size(), 1) << "nothing is removed before the answer";
  ASSERT_NE(f.editor->deleteQuestion(), nullptr);
  EXPECT_TRUE(f.editor->deleteQuestion()->text().contains(QStringLiteral("\u201CDesk\u201D")));
  // With Cancel as the default button, pressing Enter deletes nothing.
  EXPECT_EQ(f.editor->deleteQuestion()->defaultButton()->text(), QStringLiteral("Cancel"));
  answerDeleteQuestion(*f.editor, QStringLiteral("Cancel"));
  EXPECT_EQ(f.data->oscDestinations().size(), 1);
}

TEST(OSCDestinationEditor, DeleteRemovesTheDestinationAndLaterEditsAreDropped) {
  EditorFixture f;
  f.editor->deleteButton()->click();
  answerDeleteQuestion(*f.editor, QStringLiteral("Delete"));
  EXPECT_TRUE(f.data->oscDestinations().isEmpty());
  // For an id that is no longer in the list the editor gives a default destination. Its host and
  // port equal those of the deleted desk, so the empty name is what tells the two apart.
  const OSCDestination gone = f.editor->destination();
  EXPECT_EQ(gone.host, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(gone.port, 8000);
  EXPECT_TRUE(gone.name.isEmpty());
  // An edit that arrives after the deletion must not put the destination back into the list.
  emit f.editor->hostField()->textEdited(QStringLiteral("10.9.9.9"));
  EXPECT_TRUE(f.data->oscDestinations().isEmpty());
}

}  // namespace
}  // namespace quorvel::test
