/*
 * Exercises the transcript windows opened per item and the path an export takes from a view model
 * to a file on disk. The window tests open their windows through the shell fixture and read the
 * outcome from the window's model, its flags and the preference store, which carries settings from
 * one opening of an item to the next. In the export tests the model's exportTranscript drives an
 * ExportPresenter, which asks a file chooser for a path; the chooser here answers at once, so the
 * answer has to be set before the export starts. The last test looks at ExportDocument alone,
 * without a presenter or a file.
 */
#include "ShellTestSupport.h"
#include "CommonHelpers/UuidRawValue.h"
#include "UI/Shell/ExportPresenter.h"
#include "UI/Shell/FocusedViewModel.h"
#include "UI/Shell/MainSceneCommands.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Shell/SecondaryTranscriptWindow.h"
#include "Transcript/TranscriptEntrySource.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// Adds transcript windows to the shell fixture. Its destructor body runs before the base's, so
// these windows are deleted while the data controller, the preference store and ShellWindows still
// exist.
struct SecondaryFixture : ShellFixture {
  ~SecondaryFixture() {
    // Collected as QPointers before one is deleted: if deleting a window takes another with it,
    // that pointer turns null, and deleting null does nothing.
    QList<QPointer<QWidget>> open;
    for (auto* window : QApplication::topLevelWidgets()) {
      if (window->objectName().startsWith(Scenes::kTranscriptView)) open.append(window);
    }
    for (const auto& window : open) delete window.data();
  }
  // Gives null when the opened window is of another class, so the cast also checks what the
  // transcript scene builds.
  SecondaryTranscriptWindow* open(const std::optional<QUuid>& id) {
    return qobject_cast<SecondaryTranscriptWindow*>(windows->openWindow(Scenes::kTranscriptView, id));
  }
};

TEST(SecondaryTranscriptWindow, OpensWithItsItemTitleAndMenus) {
  SecondaryFixture f;
  const QUuid item = QUuid::createUuid();
  auto* window = f.open(item);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Transcript View"));
  EXPECT_TRUE(window->objectName().startsWith(Scenes::kTranscriptView));
  EXPECT_EQ(window->viewModel().selection(), item);
  EXPECT_FALSE(window->menuBar()->actions().isEmpty());
  // The menus see its model as a transcript window's.
  const auto focused = focusedWindowOf(window);
  // The optional has to hold a value before the two checks below look into it.
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->viewModel.data(), &window->viewModel());
  EXPECT_EQ(focused->kind, FocusedWindow::Kind::transcript);
  // Opening it again brings the same window.
  EXPECT_EQ(f.open(item), window);
}

// A window's model goes before its child widgets, and a child losing focus on the way makes
// the menus ask for the window's model: they must get none, not the model that is gone.
TEST(FocusedViewModel, AWindowWhoseModelIsGoneOffersNone) {
  QWidget window;
  // The window is the model's parent and would delete it in the end. Deleting it by hand first
  // takes it off the window's child list, so it is not deleted twice.
  auto* model = new MainWindowViewModel(std::nullopt, {}, &window);
  publishFocusedViewModel(&window, model, FocusedWindow::Kind::main);
  ASSERT_TRUE(focusedWindowOf(&window));
  delete model;
  EXPECT_FALSE(focusedWindowOf(&window));
}

TEST(SecondaryTranscriptWindow, FloatOnTopIsKeptPerItem) {
  SecondaryFixture f;
  const QUuid item = QUuid::createUuid();
  auto* window = f.open(item);
  window->viewModel().setFloatingWindow(true);
  window->viewModel().setFontSize(30);
  // The key holds the scene, the item's id as text and the setting's name, joined by dots. The id
  // in the middle is what keeps two items' settings apart.
  const QString prefix = QStringLiteral("scene-preference.transcript.") + UuidRawValue::toText(item) + QLatin1Char('.');
  EXPECT_TRUE(f.preferences.boolValue(prefix + QStringLiteral("floating-window"), false));
  // The fallback passed here is 20, so reading 30 shows that the value was really stored.
  EXPECT_EQ(f.preferences.doubleValue(prefix + QStringLiteral("font-size"), 20), 30);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // While the window exists, opening the item again would return the same object and prove
  // nothing. Once it is deleted, the next open has to build a new window from the stored
  // preferences.
  delete window;

  auto* again = f.open(item);
  EXPECT_TRUE(again->viewModel().floatingWindow());
  // The flag has to be set on the widget as well as in the model, since the flag is what keeps the
  // window on top.
  EXPECT_TRUE(again->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(again->viewModel().fontSize(), 30);
  // Another item keeps its own settings.
  auto* other = f.open(QUuid::createUuid());
  EXPECT_FALSE(other->viewModel().floatingWindow());
}

TEST(SecondaryTranscriptWindow, WithoutAnItemItUsesTheDefaultKeysAndShowsNothing) {
  SecondaryFixture f;
  auto* window = f.open(std::nullopt);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->viewModel().selection());
  // With no item there is no id to put in the key, so the word "default" takes its place.
  window->viewModel().setTranslucentWindow(true);
  EXPECT_TRUE(f.preferences.boolValue(QStringLiteral("scene-preference.transcript.default.translucent-window"), false));
  EXPECT_DOUBLE_EQ(window->windowOpacity(), 0.8);
}

TEST(SecondaryTranscriptWindow, ARestoredWindowShowsTheItemItStored) {
  SecondaryFixture f;
  // Two different ids tell the outcomes apart: the storage key is built from the id the window is
  // opened with, while the value under it names another item. The selection must follow the stored
  // value.
  const QUuid opened = QUuid::createUuid();
  const QUuid stored = QUuid::createUuid();
  f.preferences.setString(QStringLiteral("scene-storage.") + Scenes::transcriptWindowIdentifier(opened) +
                              QStringLiteral(".selection"),
                          UuidRawValue::toText(stored));
  auto* window = f.open(opened);
  EXPECT_EQ(window->viewModel().selection(), stored);
}

// An exporter whose save dialog answers with a fixed path.
struct ExportFixture : ShellFixture {
  // The presenter holds pointers to the window and the model, so both are declared before it:
  // members are built in this order and destroyed in reverse.
  QWidget window;
  MainWindowViewModel model{std::nullopt, [](const QString&, const QVariantMap&) {}};
  ExportPresenter presenter{&window, &model, Logging::logger("App")};
  QStringList labels;
  std::optional<QString> answer;
  int asked = 0;

  ExportFixture() {
    // Keeps just the format label of export events, in the order they arrive; other events are
    // dropped.
    presenter.setAnalytics([this](const QString& event, const QVariantMap& properties) {
      if (event == QStringLiteral("export_document")) labels.append(properties.value(QStringLiteral("format")).toString());
    });
    // Calls done before returning, so a test can check the outcome straight after
    // exportTranscript. An empty answer is what a cancelled dialog gives, and it is the default.
    presenter.setChooseFile([this](QWidget*, const ExportDocument&, std::function<void(const std::optional<QString>&)> done) {
      ++asked;
      done(answer);
    });
  }
  QString path(const QString& name) const { return harness.dir.filePath(name); }
};

// Every permission bit a file can grant, to compare an export's with owner-only.
constexpr auto kAnyoneMay = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

TEST(ExportPresenter, AConfigurationExportWritesTheConfigurationThatImportsBack) {
  ExportFixture f;
  // The slash in the name is deliberate: it may stay in the configuration but must not reach the
  // proposed file name, which is checked below.
  f.data->modifyConfiguration([](SessionConfiguration& configuration) {
    configuration.setName(QStringLiteral("Stage/Left"));
    configuration.setChannels({channelNamed(QStringLiteral("Desk"))});
  });
  f.answer = f.path(QStringLiteral("stage.qvconfig"));
  f.model.exportTranscript(ExportFormat::sessionConfiguration, f.data.get());
  EXPECT_EQ(f.asked, 1);
  // Both flags must have dropped again by the time the export returns, or the model would still
  // count a sheet as open.
  EXPECT_FALSE(f.model.showExport());
  EXPECT_FALSE(f.model.isSheetRunning());
  EXPECT_EQ(f.labels, QStringList{QStringLiteral("Configuration")});
  EXPECT_FALSE(f.model.exportDocument()->defaultFileName().contains(QLatin1Char('/')));

  QFile file(*f.answer);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  EXPECT_TRUE(written.contains("Desk"));
  // Qt also reports the current user's own rights in separate bits. The mask removes those, so the
  // comparison sees owner, group and others alone.
  EXPECT_EQ(QFile::permissions(*f.answer) & kAnyoneMay, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Importing it yields the same configuration's items.
  ShellHarness other;
  // A second controller on its own harness has its own settings file, so a configuration found
  // there can only have come from the import.
  DataController second(other.services());
  ASSERT_TRUE(second.importConfiguration(*f.answer));
  // Searches by content, one channel named Desk, and runs afresh on each poll, because the import
  // is waited for and not expected to be finished on return.
  auto imported = [&]() -> const SessionConfiguration* {
    for (const auto& configuration : second.configurations()) {
      if (configuration.channels().size() == 1 && configuration.channels().first().name() == QStringLiteral("Desk")) {
        return &configuration;
      }
    }
    return nullptr;
  };
  EXPECT_TRUE(waitUntil([&] { return imported() != nullptr; }));
}

// A channel's transcript exported from its window heads its entries with the channel's own
// name, slash and all; only the file name the save panel proposes is made safe.
TEST(ExportPresenter, ATranscriptExportHeadsEntriesWithTheChannelsOwnName) {
  struct Case {
    ExportFormat format;
    const char* file;
  };
  for (const auto& c : {Case{ExportFormat::plainText, "mic.txt"}, Case{ExportFormat::richText, "mic.rtf"}}) {
    SCOPED_TRACE(c.file);
    // A new fixture for each format gives each run its own directory, transcript and model, so
    // nothing from the plain text run can satisfy the rich text checks.
    ExportFixture f;
    auto channel = channelNamed(QStringLiteral("Mic 1/2"));
    f.data->modifyConfiguration([&](SessionConfiguration& configuration) { configuration.add(channel); });
    f.data->transcript().addOrUpdateEntry(QDateTime::currentDateTimeUtc(), QStringLiteral("check one two"), false,
                                          channel.id, TranscriptEntrySource::audio);
    // The selection has to be made before the export: the proposed file name below is taken from
    // the selected channel, and the entry was added under the same id.
    f.model.setSelection(channel.id);
    f.answer = f.path(QString::fromLatin1(c.file));
    f.model.exportTranscript(c.format, f.data.get());
    // The slash becomes a dash, so "Mic 1/2" is proposed as "Mic 1-2", and the name carries no
    // extension.
    EXPECT_EQ(f.model.exportDocument()->defaultFileName(), QStringLiteral("Transcript Mic 1-2"));
    EXPECT_FALSE(f.presenter.errorAlert().error());

    QFile file(*f.answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("Mic 1/2")) << written.toStdString();
    // The counterpart of the check above: the file name's dashed form must not leak into the text.
    EXPECT_FALSE(written.contains("Mic 1-2")) << written.toStdString();
    EXPECT_TRUE(written.contains("check one two")) << written.toStdString();
    EXPECT_EQ(QFile::permissions(*f.answer) & kAnyoneMay, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        << "what was said is for its owner only";
  }
}

TEST(ExportPresenter, AMissingTranscriptFailsWithAnAlertAndLeavesNoFile) {
  ExportFixture f;
  f.window.show();
  LogCapture log("App");
  QFile existing(f.path(QStringLiteral("keep.txt")));
  // Known contents go in first, so that a failed export which had already truncated or replaced
  // the file would show.
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("earlier");
  existing.close();

  f.answer = existing.fileName();
  f.model.exportTranscript(ExportFormat::plainText, f.data.get());
  // The export event goes out once a path is chosen, even though the export then fails.
  // Cancelling, tested further down, sends none.
  EXPECT_EQ(f.labels, QStringList{QStringLiteral("Plain Text (.txt)")});
  ASSERT_TRUE(f.presenter.errorAlert().error());
  ASSERT_NE(f.presenter.errorAlert().messageBox(), nullptr);
  EXPECT_EQ(f.presenter.errorAlert().messageBox()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(log.contains("Failed export."));
  // The file that was there is untouched.
  ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
  EXPECT_EQ(existing.readAll(), QByteArray("earlier"));
  f.presenter.errorAlert().setError(std::nullopt);
}

TEST(ExportPresenter, AnUnwritablePlaceIsAClearFailure) {
  ExportFixture f;
  f.answer = f.path(QStringLiteral("missing-folder/out.qvconfig"));
  // A configuration has contents even without transcript entries, so the error here comes from
  // writing and not from missing data.
  f.model.exportTranscript(ExportFormat::sessionConfiguration, f.data.get());
  ASSERT_TRUE(f.presenter.errorAlert().error());
  EXPECT_TRUE(f.presenter.errorAlert().error()->recoverySuggestion.contains(QStringLiteral("could not be written")));
  // The missing folder must not be created as a side effect of the attempt.
  EXPECT_FALSE(QDir(f.path(QStringLiteral("missing-folder"))).exists());
  f.presenter.errorAlert().setError(std::nullopt);
}

TEST(ExportPresenter, CancellingWritesNothingAndSendsNothing) {
  ExportFixture f;
  // The answer is left empty, so the chooser is asked once and the presenter stops there. The
  // running flag must still be cleared.
  f.model.exportTranscript(ExportFormat::json, f.data.get());
  EXPECT_EQ(f.asked, 1);
  EXPECT_FALSE(f.model.isSheetRunning());
  EXPECT_TRUE(f.labels.isEmpty());
}

TEST(ExportDocument, ContentsFollowTheFormat) {
  struct Case {
    ExportFormat format;
    std::optional<ExportDocumentError> error;
  };
  // Nothing is added to the transcript, so the three transcript formats have no data to write,
  // while the configuration format does not depend on entries.
  ShellHarness harness;
  DataController data(harness.services());
  for (const auto& c : {Case{ExportFormat::json, ExportDocumentError::noDataForTranscript},
                        Case{ExportFormat::plainText, ExportDocumentError::noDataForTranscript},
                        Case{ExportFormat::richText, ExportDocumentError::noDataForTranscript},
                        Case{ExportFormat::sessionConfiguration, std::nullopt}}) {
    ExportDocument document(c.format, std::nullopt, &data);
    const auto contents = document.contents();
    if (c.error) {
      // Stops the test here on a success, because the error is read next. The number printed tells
      // which format failed.
      ASSERT_FALSE(contents) << static_cast<int>(c.format);
      EXPECT_EQ(contents.error().error, c.error);
      EXPECT_FALSE(contents.error().description().isEmpty());
    } else {
      EXPECT_TRUE(contents) << static_cast<int>(c.format);
    }
  }
  // Without a data controller a configuration export is an empty "New Configuration".
  ExportDocument placeholder(ExportFormat::sessionConfiguration, std::nullopt, nullptr);
  // The names fall back to fixed texts when there is no controller to take a name from.
  EXPECT_EQ(placeholder.defaultFileName(), QStringLiteral("Session Configuration"));
  ASSERT_TRUE(placeholder.contents());
  EXPECT_EQ(ExportDocument(ExportFormat::json, std::nullopt, nullptr).defaultFileName(), QStringLiteral("Transcript Item"));
}

}  // namespace
}  // namespace quorvel::test
