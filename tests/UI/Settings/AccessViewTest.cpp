/*
 * Drives the permission page, and the sheet that embeds it, with permission answers held by a
 * fixture, and reads back the texts, dots and buttons. A test presets the answers, builds the view
 * on the fixture's data and services, shows it, and then clicks, answers a request or takes the
 * audio server away. The fixture is declared before the view in these tests, so it is destroyed
 * after it. The audio server is a fake watch in one test and a real PulseAudio process in another.
 */
#include "UI/Settings/AccessView.h"
#include "UI/Settings/MissingPermissionsSheet.h"

#include "Data/AudioInputFinderWatcher.h"
#include "Platform/Audio/PulseAudioSystem.h"
#include "SettingsTestSupport.h"
#include "support/PrivateSoundServer.h"

#include <QSignalSpy>
#include <QTest>

namespace quorvel::test {
namespace {

using Permission = AccessView::Permission;
using namespace std::chrono_literals;

// Reads the widget's own hidden flag. isVisible() would also be false whenever a parent is not on
// screen, which says nothing about what the row chose to show.
bool shown(const QWidget* w) { return !w->isHidden(); }

// With no set-up callback the fixture starts with both permissions undecided. The button, the
// status and the progress text take turns in a row, so the other two must be hidden.
TEST(AccessView, UndecidedPermissionsOfferGrantAccessWithGreyDotsAndNoFooter) {
  SettingsFixture f;
  AccessView view(*f.data, f.services());
  view.show();
  for (const auto p : {Permission::microphone, Permission::speechRecognition}) {
    EXPECT_TRUE(shown(view.row(p).grant));
    EXPECT_FALSE(shown(view.row(p).status));
    EXPECT_FALSE(shown(view.row(p).progress));
    EXPECT_EQ(view.dotColorName(p), QStringLiteral("grey"));
  }
  EXPECT_EQ(view.row(Permission::microphone).title->text(), QStringLiteral("Microphone"));
  EXPECT_EQ(view.row(Permission::speechRecognition).title->text(), QStringLiteral("Speech Recognition"));
  EXPECT_FALSE(shown(view.permissionsFooter()));
}

TEST(AccessView, DeniedAndAuthorizedShowTheirTextsDotsAndTheFooter) {
  // The two permissions get different answers, so a view that mixes up its rows fails.
  SettingsFixture f([](HeldPermissions& p) {
    p.input = 2;   // denied
    p.speech = 3;  // authorized
  });
  AccessView view(*f.data, f.services());
  view.show();
  EXPECT_EQ(view.row(Permission::microphone).status->text(), QStringLiteral("Denied"));
  EXPECT_EQ(view.dotColorName(Permission::microphone), QStringLiteral("red"));
  EXPECT_EQ(view.row(Permission::speechRecognition).status->text(), QStringLiteral("Authorized"));
  EXPECT_EQ(view.dotColorName(Permission::speechRecognition), QStringLiteral("green"));
  // One denied permission is enough to bring up the footer, although the other is authorized.
  ASSERT_TRUE(shown(view.permissionsFooter()));
  view.openPrivacyButton()->click();
  // The fixture records the request, and comparing the whole list also catches a pane opened
  // twice.
  EXPECT_EQ(f.openedPanes, std::vector<SystemSettingsPane>{SystemSettingsPane::privacy});
}

// The footer names what grants access on this system, and offers the button only where the
// desktop has a settings program for it to open.
TEST(AccessView, TheFooterSpeaksOfThisDesktopAndOffersOnlyAButtonThatWorks) {
  for (const bool available : {true, false}) {
    SettingsFixture f([](HeldPermissions& p) { p.input = 2; });
    // Set before the view is built, so it holds whether the view asks while being built or when
    // shown.
    f.systemSettingsAvailable = available;
    AccessView view(*f.data, f.services());
    view.show();
    ASSERT_TRUE(shown(view.permissionsFooter()));
    auto* text = view.permissionsFooter()->findChild<QLabel*>(QStringLiteral("permissionsFooterText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Grant microphone access in the desktop's Privacy settings, and check that "
                                           "the sound server (PulseAudio or PipeWire) is running."));
    EXPECT_FALSE(text->text().contains(QStringLiteral("System Settings")));
    EXPECT_EQ(shown(view.openPrivacyButton()), available);
  }
}

TEST(AccessView, GrantAccessShowsProgressUntilTheAnswerArrives) {
  SettingsFixture f;
  AccessView view(*f.data, f.services());
  view.show();
  view.row(Permission::microphone).grant->click();
  EXPECT_TRUE(shown(view.row(Permission::microphone).progress));
  EXPECT_EQ(view.row(Permission::microphone).progress->text(), QStringLiteral("Authorization in progress…"));
  EXPECT_FALSE(shown(view.row(Permission::microphone).grant));
  // A pending request changes its own row and leaves the other one's button in place.
  EXPECT_TRUE(shown(view.row(Permission::speechRecognition).grant));

  // The request stays open until this call, which is what lets the progress text be checked above.
  // The next lines read the view without waiting, so the answer has to be handled before the call
  // returns.
  f.permissions->answerInput(2);
  EXPECT_FALSE(view.isRequestInProgress(Permission::microphone));
  EXPECT_EQ(view.row(Permission::microphone).status->text(), QStringLiteral("Denied"));
  EXPECT_TRUE(shown(view.permissionsFooter()));
}

TEST(AccessView, OnlyThePermissionRowsShowWithEitherEngine) {
  // This desktop has no voice assistant or dictation service to point to: no such rows, and no
  // button that would do nothing.
  SettingsFixture f([](HeldPermissions& p) { p.input = 2; });  // denied: the footer's button shows too
  AccessView view(*f.data, f.services());
  view.show();
  for (const auto engine : {SpeechEngine::apple26(), SpeechEngine::apple()}) {
    // The engine changes under the same open view, so a row that appears or stays behind after a
    // switch is caught.
    f.data->setSpeechEngine(engine);
    QStringList texts;
    for (const auto* label : view.findChildren<QLabel*>()) {
      // isVisibleTo() leaves out labels that are hidden within the view, and the comparison drops
      // those that hold nothing but the round dot.
      if (label->isVisibleTo(&view) && label->text() != QStringLiteral("\u25CF")) texts << label->text();
    }
    QStringList buttons;
    for (const auto* button : view.findChildren<QPushButton*>()) {
      if (button->isVisibleTo(&view)) buttons << button->text();
    }
    // Compared in the order findChildren() returns them, so an extra or reordered label fails as
    // well as a missing one.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Microphone"), QStringLiteral("Denied"),
                                  QStringLiteral("Speech Recognition"),
                                  QStringLiteral("Grant microphone access in the desktop's Privacy settings, and "
                                                 "check that the sound server (PulseAudio or PipeWire) is running.")}));
    // The single Grant Access button belongs to speech recognition, which is still undecided; the
    // denied microphone has none.
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Grant Access"), QStringLiteral("Open Privacy Settings")}));
  }
}

TEST(AccessView, ShowingRereadsBothPermissions) {
  SettingsFixture f;
  AccessView view(*f.data, f.services());
  // Changed after the view was built and before it is shown, so the new values can reach the rows
  // just by a reread on showing. Note that 1 reads as denied for speech, where the microphone
  // tests use 2.
  f.permissions->input = 3;
  f.permissions->speech = 1;
  view.show();
  EXPECT_EQ(view.row(Permission::microphone).status->text(), QStringLiteral("Authorized"));
  EXPECT_EQ(view.row(Permission::speechRecognition).status->text(), QStringLiteral("Denied"));
}

// A granted microphone is no use without the audio server: its row says so while the server
// is gone, and says "Authorized" again when it answers. A refused permission keeps saying so,
// since that is what the user has to mend; speech recognition needs no audio server.
TEST(AccessView, TheMicrophoneRowFollowsTheAudioServer) {
  // The texts and dots expected for one microphone answer. whenBack also serves as the status
  // before the server goes away, so losing and regaining it must end where it began.
  struct Case {
    int input;
    QString whileGone;
    QString dotWhileGone;
    QString whenBack;
    QString dotWhenBack;
  };
  const std::vector<Case> cases{
      {3, QStringLiteral("Audio server unavailable"), QStringLiteral("orange"), QStringLiteral("Authorized"),
       QStringLiteral("green")},
      {2, QStringLiteral("Denied"), QStringLiteral("red"), QStringLiteral("Denied"), QStringLiteral("red")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto watch = std::make_unique<FakeDeviceWatch>();
    // Taken before the watch is moved into the fixture, because the local pointer is empty
    // afterwards. The fixture's side owns the object from then on.
    auto* server = watch.get();
    SettingsFixture f(
        [&](HeldPermissions& p) {
          p.input = c.input;
          p.speech = 3;
        },
        std::move(watch));
    AccessView view(*f.data, f.services());
    view.show();
    const auto& microphone = view.row(Permission::microphone);
    EXPECT_EQ(microphone.status->text(), c.whenBack);

    server->setReachable(false);
    EXPECT_TRUE(shown(microphone.status));
    EXPECT_EQ(microphone.status->text(), c.whileGone);
    EXPECT_EQ(view.dotColorName(Permission::microphone), c.dotWhileGone);
    EXPECT_EQ(view.row(Permission::speechRecognition).status->text(), QStringLiteral("Authorized"));
    EXPECT_EQ(view.dotColorName(Permission::speechRecognition), QStringLiteral("green"));
    // The footer and the help exclude each other while the server is gone: input 3 shows the help,
    // input 2 the footer. The help's text is checked in both cases, so it has to be filled in even
    // while hidden.
    EXPECT_EQ(shown(view.permissionsFooter()), c.input != 3) << "the privacy settings cannot bring a server back";
    EXPECT_EQ(shown(view.audioServerHelp()), c.input == 3) << "what to do instead, where the server is what is missing";
    EXPECT_TRUE(view.audioServerHelp()->text().contains(QStringLiteral("Start it")));

    server->setReachable(true);
    EXPECT_FALSE(shown(view.audioServerHelp()));
    EXPECT_EQ(microphone.status->text(), c.whenBack);
    EXPECT_EQ(view.dotColorName(Permission::microphone), c.dotWhenBack);
  }
}

// The same through the application's own device watch on a real PulseAudio server, which the
// test stops and starts under the shown page.
TEST(AccessView, TheMicrophoneRowSaysWhenTheRealAudioServerIsGoneAndBack) {
  // Declared first and so destroyed last, after the view, the fixture and the audio system that
  // connect to it.
  PrivateSoundServer server;
  ASSERT_TRUE(server.start());
  // The server must be running before its address is read. Passing that address ties the watch to
  // this server, whose stop and start the test controls.
  auto system = std::make_shared<PulseAudioSystem>("QuorvelTest", server.address().toStdString());
  SettingsFixture f(
      [](HeldPermissions& p) {
        p.input = 3;
        p.speech = 3;
      },
      std::make_unique<AudioInputFinderWatcher>(std::make_unique<AudioInputFinder>(system)));
  AccessView view(*f.data, f.services());
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QLabel* status = view.row(Permission::microphone).status;
  // The connection comes up on its own time, so the state is polled with a limit instead of being
  // read once.
  ASSERT_TRUE(waitUntil([&] { return f.data->audioServerReachable(); }, 10s));
  EXPECT_EQ(status->text(), QStringLiteral("Authorized"));

  // Nothing tells the view about this; it has to learn of it through the watch.
  server.stop();
  ASSERT_TRUE(waitUntil([&] { return status->text() == QStringLiteral("Audio server unavailable"); }, 15s))
      << status->text().toStdString();
  // Stricter than shown(): the label and all its parents must be showing.
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(view.dotColorName(Permission::microphone), QStringLiteral("orange"));

  // The audio system still holds the address it was given at the start, so the server has to come
  // back under the same one for the row to recover.
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(waitUntil([&] { return status->text() == QStringLiteral("Authorized"); }, 15s))
      << status->text().toStdString();
  EXPECT_EQ(view.dotColorName(Permission::microphone), QStringLiteral("green"));
}

TEST(MissingPermissionsSheet, QuitTurnsIntoDoneAndClosesByItselfWithTheInProcessEngine) {
  // Speech is authorized beforehand, which leaves the microphone as the one permission whose
  // answer completes the set.
  SettingsFixture f([](HeldPermissions& p) { p.speech = 3; });
  f.data->setSpeechEngine(SpeechEngine::apple26());
  MissingPermissionsSheet sheet(*f.data, f.services());
  sheet.show();
  EXPECT_EQ(sheet.actionButton()->text(), QStringLiteral("Quit"));
  // The spy has to exist before the answer, since the sheet accepts itself while answerInput()
  // runs.
  QSignalSpy accepted(&sheet, &QDialog::accepted);
  sheet.accessView()->row(Permission::microphone).grant->click();
  f.permissions->answerInput(3);
  EXPECT_EQ(sheet.actionButton()->text(), QStringLiteral("Done"));
  EXPECT_EQ(accepted.count(), 1);
  // Closing by itself must not be taken for Quit, although the same button carried that text a
  // moment ago.
  EXPECT_EQ(f.quits, 0);
}

TEST(MissingPermissionsSheet, StaysOpenWithTheHelperEngineUntilDone) {
  SettingsFixture f([](HeldPermissions& p) { p.speech = 3; });
  f.data->setSpeechEngine(SpeechEngine::apple());
  MissingPermissionsSheet sheet(*f.data, f.services());
  sheet.show();
  sheet.accessView()->row(Permission::microphone).grant->click();
  f.permissions->answerInput(3);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(sheet.actionButton()->text(), QStringLiteral("Done"));
  EXPECT_TRUE(sheet.actionButton()->isDefault());
  // Return on a dialog presses its default button, so this closes the sheet by way of Done.
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(f.quits, 0);
}

TEST(MissingPermissionsSheet, QuitClosesAndEndsTheApplication) {
  SettingsFixture f;
  MissingPermissionsSheet sheet(*f.data, f.services());
  sheet.show();
  sheet.actionButton()->click();
  EXPECT_FALSE(sheet.isVisible());
  // The fixture counts the request to quit, so the test process itself goes on.
  EXPECT_EQ(f.quits, 1);
}

}  // namespace
}  // namespace quorvel::test
