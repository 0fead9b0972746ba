/*
 * Drives the application delegate as the desktop would, with links, files and a quit, and observes
 * the results through windows, log lines, the import signal and stored bytes. Links and files are
 * judged at once, while an import ends later through the event loop and reports with
 * importFinished. Quitting is the opposite: edits must be applied and saved by the time
 * appWillTerminate returns, so those tests read the store straight after the call without waiting.
 */
#include "DocumentSchema/MessageCodec.h"
#include "Model/ConfigurationConversion.h"
#include "ShellTestSupport.h"
#include "UI/Shell/AppDelegate.h"
#include "UI/Settings/SharingSettingsPage.h"
#include "UI/Helpers/SensitiveTextField.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// Gives the delegate its data controller and router, and registers a bare label as the settings
// window. Tab navigation is recorded in a list, so no real settings page is needed to see where a
// link leads.
struct DelegateFixture : ShellFixture {
  AppDelegate delegate;
  QStringList navigated;

  DelegateFixture() {
    delegate.setReferences(data.get(), &router);
    windows->registerWindow(Scenes::kSettings, {QStringLiteral("Settings"), {}, [] { return new QLabel; }});
    windows->setSettingsNavigator([this](const QString& tab) { navigated.append(tab); });
  }
  // The settings window is deleted here because this body runs before the members and the base are
  // destroyed, while the window registry can still be asked for it.
  ~DelegateFixture() {
    if (auto* settings = windows->singleWindow(Scenes::kSettings)) delete settings;
  }

  // Uses EXPECT because the fatal ASSERT macros need a function returning void. The local QFile
  // closes on return, which flushes the contents before the caller hands the path on.
  QString writeFile(const QString& name, const QByteArray& contents) {
    const QString path = harness.dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    return path;
  }
  // False both when no settings window exists and when one exists but is hidden.
  bool settingsOpen() const {
    auto* settings = windows->singleWindow(Scenes::kSettings);
    return settings && settings->isVisible();
  }
};

TEST(AppDelegate, SettingsLinksOpenTheGeneralPage) {
  for (const char* link : {"quorvel://settings", "quorvel://settings/speech?tab=x#y"}) {
    SCOPED_TRACE(link);
    DelegateFixture f;
    LogCapture log("App");
    f.delegate.openUrls({QUrl(QString::fromLatin1(link))});
    EXPECT_TRUE(f.settingsOpen());
    EXPECT_EQ(f.navigated, QStringList{QStringLiteral("general")});
    // No tab request may stay behind in the router once the link has been handled.
    EXPECT_EQ(f.router.requestedSettingsTab(), std::nullopt);
    EXPECT_TRUE(log.contains("Received deep link: " + std::string(link)));
  }
}

TEST(AppDelegate, OtherLinksAreOnlyLogged) {
  struct Case {
    const char* link;
    const char* logged;
  };
  // Without the two slashes a URL has no host, so "quorvel:settings" is logged as nil. The
  // "settings.example" case shows that the whole host must match, not just its beginning.
  const std::vector<Case> cases = {
      {"quorvel://matrix", "Unsupported URL host: matrix"},
      {"quorvel:settings", "Unsupported URL host: nil"},
      {"quorvel://settings.example", "Unsupported URL host: settings.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    DelegateFixture f;
    LogCapture log("App");
    f.delegate.openUrls({QUrl(QString::fromLatin1(c.link))});
    EXPECT_FALSE(f.settingsOpen());
    EXPECT_TRUE(log.contains(c.logged));
  }
}

TEST(AppDelegate, OnlyTheFirstOfSeveralUrlsIsHandled) {
  DelegateFixture f;
  // The settings link would open a window if it were reached. Placing it second, behind an
  // unsupported one, shows that the rest of the list is dropped and not searched for a usable
  // link.
  f.delegate.openUrls({QUrl(QStringLiteral("quorvel://matrix")), QUrl(QStringLiteral("quorvel://settings"))});
  EXPECT_FALSE(f.settingsOpen());
  f.delegate.openUrls({});
  EXPECT_FALSE(f.settingsOpen());
}

TEST(AppDelegate, FilesThatAreNotConfigurationsAreRejected) {
  DelegateFixture f;
  LogCapture log("App");
  const auto text = f.writeFile(QStringLiteral("notes.txt"), "hello");
  EXPECT_FALSE(f.delegate.openFile(text));
  EXPECT_TRUE(log.contains("Rejected file type: text/plain"));
  // The extension is right but the file does not exist, so the refusal comes from failing to find
  // a type, not from a wrong type.
  EXPECT_FALSE(f.delegate.openFile(f.harness.dir.filePath(QStringLiteral("missing.qvconfig"))));
  EXPECT_TRUE(log.contains("Could not determine file type for"));
  // Nothing is fetched: a web address is never a document.
  EXPECT_FALSE(f.delegate.openDocument(QUrl(QStringLiteral("https://example.com/x.qvconfig"))));
  EXPECT_FALSE(f.delegate.openFileWithoutUI(text));
}

TEST(AppDelegate, AnImportedConfigurationOpensAMainWindowOnlyWhenNoneIsVisible) {
  DelegateFixture f;
  SessionConfiguration exported;
  exported.setName(QStringLiteral("Night"));
  const auto path = f.writeFile(QStringLiteral("Night Shift.qvconfig"),
                                QByteArray::fromStdString(MessageCodec::encodeJson(makeConfigurationMessage(exported)).value()));
  const auto before = f.data->configurations().size();

  // The spy is attached before the file is opened so that no completion can be missed. The
  // signal's first argument tells whether the import succeeded.
  QSignalSpy finished(&f.delegate, &AppDelegate::importFinished);
  EXPECT_TRUE(f.delegate.openFile(path));
  ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
  EXPECT_TRUE(finished.at(0).at(0).toBool());
  EXPECT_EQ(f.data->configurations().size(), before + 1);
  EXPECT_EQ(f.windows->mainWindows().size(), 1);
  EXPECT_TRUE(f.windows->mainWindows().first()->isVisible());

  // With a main window on screen, another import opens nothing more.
  f.delegate.openUrls({QUrl::fromLocalFile(path)});
  // The second import is waited for as well. Checking the window count earlier would prove
  // nothing, since a window could still open when the import completes.
  ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
  EXPECT_EQ(f.windows->mainWindows().size(), 1);
}

TEST(AppDelegate, ADamagedConfigurationChangesNoWindow) {
  DelegateFixture f;
  LogCapture log("App");
  const auto path = f.writeFile(QStringLiteral("Broken.qvconfig"), "{ not json");
  QSignalSpy finished(&f.delegate, &AppDelegate::importFinished);
  // The return value is true even for broken contents: it says that the file was taken on for
  // import. The failure shows only in the signal and the log.
  EXPECT_TRUE(f.delegate.openFile(path));
  ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
  EXPECT_FALSE(finished.at(0).at(0).toBool());
  EXPECT_TRUE(log.contains("Error reading Quorvel document: "));
  EXPECT_TRUE(f.windows->mainWindows().isEmpty());
}

TEST(AppDelegate, TerminationSavesAndStopsTheHelpersBeforeReturningOnce) {
  DelegateFixture f;
  f.setItems({channelNamed(QStringLiteral("Late edit"))});
  // Guards the test's premise: the edit is still unsaved here, so finding it in the store
  // afterwards is the work of the quit.
  ASSERT_TRUE(f.data->isSavePending());
  f.delegate.appWillTerminate();
  // Reads through a new store on the same settings path, so the check concerns the stored bytes
  // and not the controller's model in memory.
  const auto stored = DocumentStore(std::make_shared<QSettings>(f.harness.settingsPath(), QSettings::IniFormat)).storedBytes();
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->contains("Late edit"));
  EXPECT_EQ(f.harness.speechStops->count, 1);
  // A repeated quit must be harmless: the stop count stays at 1.
  f.delegate.appWillTerminate();
  EXPECT_EQ(f.harness.speechStops->count, 1);
}

// A machine password still being typed when the program quits, its field focused, is applied
// and stored as it is when editing finishes.
TEST(AppDelegate, APasswordStillBeingTypedIsAppliedAtQuit) {
  DelegateFixture f;
  SharingSettingsPage page(*f.data, SettingsServices{});
  page.show();
  page.activateWindow();
  // Qt gives a widget keyboard focus only inside the active window, so the hasFocus() wait below
  // depends on this one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  page.enableSwitch()->click();  // the password is editable while sharing is on
  QLineEdit* field = page.passwordField()->lineEdit();
  field->setFocus();
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
  QTest::keyClicks(field, QStringLiteral("typed-at-quit"));
  ASSERT_TRUE(f.data->networkSettings().machinePassword.isEmpty()) << "not applied while typing";
  f.delegate.appWillTerminate();
  EXPECT_EQ(f.data->networkSettings().machinePassword, QStringLiteral("typed-at-quit"));
  const auto stored = DocumentStore(std::make_shared<QSettings>(f.harness.settingsPath(), QSettings::IniFormat)).storedBytes();
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->contains("typed-at-quit")) << "and stored by the last save";
}

}  // namespace
}  // namespace quorvel::test
