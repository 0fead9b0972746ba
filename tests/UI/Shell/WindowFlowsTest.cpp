/*
 * Drives the application's windows and sheets as a person would, then checks both what is shown
 * and what the shared data holds. Many tests build a FlowFixture, whose open main window is
 * steered through flags on its view model: setting a flag presents a dialog, and the tests check
 * that the flag clears once the dialog is over. The support sheet is also built on its own, with
 * hooks in place of opening links, writing logs and composing mail, so that each outcome can be
 * forced. Results that arrive later are awaited with waitUntil or a short spin of the event loop
 * before they are checked.
 */
#include "ShellTestSupport.h"
#include "Data/ExportFormat.h"
#include "UI/Helpers/ErrorAlert.h"
#include "UI/Shell/AboutView.h"
#include "UI/Shell/ContactSupportSheet.h"
#include "UI/Shell/ExportPresenter.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPushButton>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// The window is opened by a member initialiser, which runs after the ShellFixture base is built,
// because it needs the base's windows object. The QPointer turns null by itself if the window is
// destroyed during a test.
struct FlowFixture : ShellFixture {
  QPointer<MainWindow> window = windows->openMainWindow();
  // Runs before the base class is torn down, so the windows close while the data they show still
  // exists. The short spin lets work queued by closing finish first.
  ~FlowFixture() {
    for (auto* main : windows->mainWindows()) main->close();
    spinEventLoop(10ms);
  }
};

// The dialog is accepted untouched, so the name as typed is the empty string. It must be stored as
// it is, neither refused nor replaced by a default.
TEST(NewConfigurationAlert, OkCreatesAndActivatesAConfigurationWithTheNameAsTyped) {
  FlowFixture f;
  const qsizetype before = f.data->configurations().size();
  const QUuid previous = f.data->configuration().id();
  f.window->viewModel().setShowNewConfigurationAlert(true);
  auto* dialog = qobject_cast<QInputDialog*>(f.window->newConfigurationDialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New Configuration"));
  EXPECT_EQ(dialog->labelText(), QStringLiteral("Enter a name for the new configuration:"));
  EXPECT_EQ(dialog->textValue(), QString());
  EXPECT_TRUE(f.window->viewModel().isSheetRunning());
  dialog->accept();

  // The new configuration has to be active as well as added: the current id differs from the one
  // noted before, and the list is longer by exactly one.
  EXPECT_NE(f.data->configuration().id(), previous);
  EXPECT_EQ(f.data->configuration().name(), QString());
  EXPECT_TRUE(f.data->configuration().channels().isEmpty());
  EXPECT_EQ(f.data->configurations().size(), before + 1);
}

TEST(NewConfigurationAlert, CancelChangesNothingAndTheFieldStartsEmptyAgain) {
  FlowFixture f;
  const QUuid previous = f.data->configuration().id();
  f.window->viewModel().setShowNewConfigurationAlert(true);
  auto* dialog = qobject_cast<QInputDialog*>(f.window->newConfigurationDialog());
  ASSERT_NE(dialog, nullptr);
  // Text is left in the field before cancelling so that a value carried over to the second dialog
  // would show up below.
  dialog->setTextValue(QStringLiteral("Half typed"));
  dialog->reject();
  EXPECT_FALSE(f.window->viewModel().showNewConfigurationAlert());
  EXPECT_FALSE(f.window->viewModel().isSheetRunning());
  EXPECT_EQ(f.data->configuration().id(), previous);

  f.window->viewModel().setShowNewConfigurationAlert(true);
  auto* again = qobject_cast<QInputDialog*>(f.window->newConfigurationDialog());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->textValue(), QString());
  // Ends the second dialog before the fixture closes the window that presented it.
  again->reject();
}

// The file exists and can be opened, but its content does not parse. The import must report that
// and leave the list of configurations equal to the copy taken beforehand.
TEST(ConfigurationImport, AFileThatIsNoConfigurationIsAnAlertAndChangesNothing) {
  FlowFixture f;
  LogCapture log("App");
  const QString path = f.harness.dir.filePath(QStringLiteral("broken.qvconfig"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{ not json");
  // QFile buffers what is written, so the file is closed to put the bytes on disk before the
  // import reads the same path.
  file.close();
  const auto configurations = f.data->configurations();

  // Replaces the file chooser with one that hands back the path at once. It must be in place
  // before the flag is set, and because it answers synchronously the flag is already cleared on
  // return, with no waiting.
  f.window->setChooseImportFile([path](QWidget*, std::function<void(const std::optional<QString>&)> done) { done(path); });
  f.window->viewModel().setShowImportConfiguration(true);
  EXPECT_FALSE(f.window->viewModel().showImportConfiguration());
  EXPECT_FALSE(f.window->viewModel().isSheetRunning());
  EXPECT_TRUE(log.contains("Failed import read."));
  auto& alert = f.window->exportPresenter().errorAlert();
  ASSERT_TRUE(alert.error());
  ASSERT_NE(alert.messageBox(), nullptr);
  // Plain text keeps characters in the message that look like markup from being rendered as such.
  EXPECT_EQ(alert.messageBox()->textFormat(), Qt::PlainText);
  // Clearing the error dismisses the alert. The comparison comes after the spin, so a change made
  // late by the import or by the dismissal would be noticed too.
  alert.setError(std::nullopt);
  spinEventLoop(20ms);
  EXPECT_EQ(f.data->configurations(), configurations);
}

// "Export Logs…" proposes one ".log" and a time that cannot be misread.
TEST(ExportLogs, TheSavePanelProposesASingleExtensionAndA24HourTime) {
  FlowFixture f;
  f.window->viewModel().exportTranscript(ExportFormat::log, f.data.get());
  QFileDialog* panel = nullptr;
  // The panel may appear only after the event loop has run. The condition stores the pointer as it
  // tests it, so panel is set once the assertion has passed.
  ASSERT_TRUE(waitUntil([&] { return (panel = f.window->findChild<QFileDialog*>()) != nullptr; }));
  const QStringList chosen = panel->selectedFiles();
  ASSERT_EQ(chosen.size(), 1);
  const QString name = QFileInfo(chosen.first()).fileName();
  // The hour group accepts 00 to 19 through its first branch and 20 to 23 through its second, so a
  // 12-hour clock's suffix has no place to go. The hour starts at index 19: 8 characters of
  // prefix, 10 of date and one dash.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^quorvel_\\d{4}-\\d{2}-\\d{2}-([01]\\d|2[0-3])\\.\\d{2}\\.\\d{2}\\.log$"))
                  .match(name)
                  .hasMatch())
      << name.toStdString();
  EXPECT_FALSE(name.endsWith(QStringLiteral(".log.log")));
  // The hour as the clock on the wall shows it in 24-hour form (the panel opened just now).
  const int hour = name.mid(19, 2).toInt();
  const int now = QTime::currentTime().hour();
  // The clock may pass the hour between the proposal and this check, so the hour before is
  // accepted as well. Adding 23 modulo 24 handles midnight: when now is 0, the earlier hour is 23,
  // not -1.
  EXPECT_TRUE(hour == now || hour == (now + 23) % 24) << name.toStdString();
  panel->reject();
}

// A save that cannot write is an alert on the window, saying what failed, until the person
// acknowledges it.
TEST(SaveFailure, AFailedSaveIsAnAlertUntilAcknowledged) {
  FlowFixture f;
  const QString documentPath = f.harness.dir.filePath(QStringLiteral("Quorvel.persistedData"));
  // A directory now sits where the settings file belongs, so writing the file fails on every
  // attempt, whatever rights the test runs with.
  ASSERT_TRUE(QDir().mkpath(documentPath));
  // Changing the items is what sets off a save. The save happens later, which is why the alert is
  // awaited rather than read straight away.
  f.setItems({channelNamed(QStringLiteral("Unsaved"))});
  auto* alert = f.window->saveFailureAlert();
  ASSERT_TRUE(waitUntil([&] { return alert->messageBox() != nullptr; }));
  QMessageBox* box = alert->messageBox();
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->text(), QStringLiteral("Your settings could not be saved."));
  EXPECT_TRUE(box->informativeText().contains(documentPath)) << box->informativeText().toStdString();
  ASSERT_EQ(box->buttons().size(), 1);
  box->buttons().first()->click();
  spinEventLoop(20ms);
  // Acknowledging must remove both the box and the error behind it, since a remaining error would
  // mean the failure still counts as unanswered.
  EXPECT_EQ(alert->messageBox(), nullptr);
  EXPECT_FALSE(alert->error().has_value());

  // The reason is a sentence of its own, however it ends.
  const struct {
    QString reason;
    // How the informative text must begin; whatever follows is left open. The first reason has no
    // full stop and gains one, while the second ends in a stop and a space and must not end up
    // with two.
    QString shown;
  } reasons[] = {
      {QStringLiteral("Could not write /x: No space left on device"), QStringLiteral("Could not write /x: No space left on device. Changes are kept")},
      {QStringLiteral("The disk is full. "), QStringLiteral("The disk is full. Changes are kept")},
  };
  for (const auto& c : reasons) {
    // The signal is emitted directly, so the exact wording of the reason is under the test's
    // control and no save has to fail.
    emit f.data->saveFailed(c.reason);
    ASSERT_TRUE(waitUntil([&] { return alert->messageBox() != nullptr; }));
    EXPECT_TRUE(alert->messageBox()->informativeText().startsWith(c.shown)) << alert->messageBox()->informativeText().toStdString();
    // Each box is dismissed before the next round, or the wait there would be satisfied by the old
    // box and read the old text.
    alert->messageBox()->buttons().first()->click();
    spinEventLoop(20ms);
  }
}

TEST(ContactSupport, TheMenuFlagPresentsTheSheetAndClosingClearsIt) {
  FlowFixture f;
  f.window->viewModel().setShowContactSupportSheet(true);
  auto* sheet = qobject_cast<ContactSupportSheet*>(f.window->contactSupportSheet());
  ASSERT_NE(sheet, nullptr);
  // Logs are attached by default; the person has to untick the box to leave them out.
  EXPECT_TRUE(sheet->attachLogs()->isChecked());
  EXPECT_FALSE(sheet->isPreparingEmail());
  sheet->cancelButton()->click();
  EXPECT_FALSE(f.window->viewModel().showContactSupportSheet());
  EXPECT_FALSE(f.window->viewModel().isSheetRunning());
}

// Runs the same send with the box unticked and ticked. The log must be written, and named in the
// mail body, in the second case only.
TEST(ContactSupport, SendingHandsTheMessageOnWithTheLogOnlyWhenAsked) {
  for (const bool attach : {false, true}) {
    QList<QUrl> opened;
    int logsWritten = 0;
    // The hooks are, in order, the link opener, the log writer and the mail composer. The composer
    // answers false here, which sends the sheet on to the mail link, where the test can inspect
    // the address, subject and body.
    ContactSupportSheet sheet(nullptr, ContactSupportSheet::Hooks{
                                           [&opened](const QUrl& url) {
                                             opened.append(url);
                                             return true;
                                           },
                                           [&logsWritten]() -> std::optional<QUrl> {
                                             ++logsWritten;
                                             return QUrl::fromLocalFile(QStringLiteral("/tmp/private/quorvel_x.log"));
                                           },
                                           // No composer that attaches: the link names the file.
                                           [](const QString&, const QString&, const QString&,
                                              std::function<void(bool)> done) { done(false); }});
    sheet.attachLogs()->setChecked(attach);
    sheet.sendButton()->click();
    // Sending goes on after the click returns. Until it ends the button stays disabled, so a
    // second click cannot start a second mail.
    EXPECT_TRUE(sheet.isPreparingEmail());
    EXPECT_FALSE(sheet.sendButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(logsWritten, attach ? 1 : 0);
    const QUrl& url = opened.first();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), ContactSupportSheet::kSupportAddress);
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Quorvel Support"));
    // The body is decoded first, since a link carries it percent-encoded. Comparing with attach
    // checks both directions: named when ticked, absent when not.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).contains(QStringLiteral("quorvel_x.log")),
              attach);
  }
}

TEST(ContactSupport, WithoutAMailProgramTheSheetStaysOpenAndSaysWhereToWrite) {
  bool tried = false;
  ContactSupportSheet sheet(nullptr, ContactSupportSheet::Hooks{
                                         [&tried](const QUrl&) {
                                           tried = true;
                                           // False tells the sheet that nothing took the link, as
                                           // on a machine with no mail program.
                                           return false;
                                         },
                                         []() -> std::optional<QUrl> {
                                           return QUrl::fromLocalFile(QStringLiteral("/tmp/private/quorvel_x.log"));
                                         },
                                         [](const QString&, const QString&, const QString&,
                                            std::function<void(bool)> done) { done(false); }});
  // A child widget reports itself visible only while its parents are shown, so without this the
  // checks on the failure text would say nothing.
  sheet.show();
  EXPECT_FALSE(sheet.failureText()->isVisible());
  sheet.sendButton()->click();
  // The flag is set inside the hook, before the sheet has dealt with the answer. Waiting for the
  // preparation to end as well makes sure the failure text is in place.
  ASSERT_TRUE(waitUntil([&] { return tried && !sheet.isPreparingEmail(); }));
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_NE(sheet.result(), QDialog::Accepted);
  EXPECT_TRUE(sheet.failureText()->isVisible());
  EXPECT_TRUE(sheet.failureText()->text().contains(ContactSupportSheet::kSupportAddress));
  EXPECT_TRUE(sheet.failureText()->text().contains(QStringLiteral("/tmp/private/quorvel_x.log")));
  // After a failure the button is back in its first state, so the person can try again.
  EXPECT_TRUE(sheet.sendButton()->isEnabled());
  EXPECT_EQ(sheet.sendButton()->text(), QStringLiteral("Send Email"));
}

// The desktop's composer attaches the log; one that fails leaves the mail link naming it.
TEST(ContactSupport, TheDesktopComposerAttachesTheLogAndAFailingOneFallsBackToTheLink) {
  QTemporaryDir bin;
  const QString record = bin.filePath(QStringLiteral("arguments"));
  const QByteArray path = qgetenv("PATH");
  // Put in front of the existing PATH, so the script is found before an installed xdg-email while
  // the shell tools stay reachable.
  qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
  for (const int exitCode : {0, 3}) {
    // The script writes each argument on a line of its own and then exits with the chosen code: 0
    // for a composer that worked, 3 for one that failed.
    ASSERT_TRUE(writeScript(bin.filePath(QStringLiteral("xdg-email")),
                            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n").arg(record).arg(exitCode)));
    // Without this, the second round could read the arguments recorded by the first.
    QFile::remove(record);

    QList<QUrl> opened;
    // The third hook is left empty, so the sheet falls back on its own composer, which runs
    // xdg-email.
    ContactSupportSheet sheet(nullptr, ContactSupportSheet::Hooks{
                                           [&opened](const QUrl& url) {
                                             opened.append(url);
                                             return true;
                                           },
                                           []() -> std::optional<QUrl> {
                                             return QUrl::fromLocalFile(QStringLiteral("/tmp/private/quorvel_x.log"));
                                           },
                                           {}});
    sheet.sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet.result() == QDialog::Accepted; })) << exitCode;
    QFile arguments(record);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly)) << exitCode;
    const QStringList lines = QString::fromUtf8(arguments.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The path must follow its option directly. The index is -1 when the option is missing, so
    // that is ruled out before the next entry is read.
    const auto attach = lines.indexOf(QStringLiteral("--attach"));
    ASSERT_GE(attach, 0);
    EXPECT_EQ(lines.value(attach + 1), QStringLiteral("/tmp/private/quorvel_x.log"));
    EXPECT_EQ(lines.last(), ContactSupportSheet::kSupportAddress);
    EXPECT_EQ(lines.value(lines.indexOf(QStringLiteral("--subject")) + 1), QStringLiteral("Quorvel Support"));
    // The sheet is accepted in both rounds; the difference is the link. Exit code 0 must open
    // none, while 3 must open exactly one that names the log.
    if (exitCode == 0) {
      EXPECT_TRUE(opened.isEmpty()) << "attached: no mail link as well";
    } else {
      ASSERT_EQ(opened.size(), 1);
      EXPECT_TRUE(QUrlQuery(opened.first()).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                      .contains(QStringLiteral("quorvel_x.log")));
    }
  }
  // The environment belongs to the whole process, so the old value is put back for the tests that
  // follow.
  qputenv("PATH", path);
}

TEST(AboutWindow, ShowsNameVersionAndCopyrightAsPlainText) {
  BundleInfo bundle{QStringLiteral("Quorvel"), QStringLiteral("1.2"), QStringLiteral("45")};
  EXPECT_EQ(AboutView::versionLine(bundle), QStringLiteral("Version 1.2 (45)"));
  AboutView view(bundle, QStringLiteral("<b>© Someone</b>"));
  EXPECT_EQ(view.size(), QSize(300, 390));
  auto* copyright = view.findChild<QLabel*>(QStringLiteral("copyright"));
  ASSERT_NE(copyright, nullptr);
  EXPECT_EQ(copyright->textFormat(), Qt::PlainText);
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("appName"))->text(), QStringLiteral("Quorvel"));
  auto* links = view.findChild<QLabel*>(QStringLiteral("links"));
  EXPECT_TRUE(links->text().contains(QStringLiteral("EULA")));
  EXPECT_TRUE(links->text().contains(QStringLiteral("Privacy Policy")));

  // A missing build shows the warning sign.
  EXPECT_EQ(AboutView::versionLine(BundleInfo{QStringLiteral("Quorvel"), QStringLiteral("1.2"), std::nullopt}),
            QStringLiteral("Version 1.2 (⚠️)"));
}

TEST(AboutWindow, OpensFromItsSceneWithItsTitle) {
  ShellFixture f;
  QPointer<QWidget> about = f.windows->openWindow(Scenes::kAbout);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
  EXPECT_NE(qobject_cast<AboutView*>(about.data()), nullptr);
  // Opening the scene a second time returns the window already open instead of making another.
  EXPECT_EQ(f.windows->openWindow(Scenes::kAbout), about.data());
  delete about.data();
}

}  // namespace
}  // namespace quorvel::test
