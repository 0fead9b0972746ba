/*
 * Assembles a main window around one view model and connects it to the shared data controller,
 * preferences and action center. Requests arrive as view model flags or action center signals;
 * slots here turn them into dialogs, selection changes or window flags, and finished dialogs reset
 * the flag that opened them. The constructor only wires things up: stored state is applied in
 * appear(), just before the window shows, and startup checks follow from the event loop. Selection
 * is checked against the configuration's items whenever that configuration changes.
 */
#include "UI/Shell/MainWindow.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Data/DataController.h"
#include "Diagnostics/Analytics.h"
#include "Logging/Logging.h"
#include "UI/Helpers/PrimaryButton.h"
#include "UI/Helpers/ToolbarTabStops.h"
#include "UI/Shell/ActionCenter.h"
#include "UI/Helpers/ErrorAlert.h"
#include "UI/Shell/ContactSupportSheet.h"
#include "UI/Shell/ExportPresenter.h"
#include "UI/Shell/FocusedViewModel.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/PreferenceStore.h"
#include "UI/Shell/ReaderWindow.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Shell/WindowFlashView.h"
#include "UI/Shell/WindowPreferenceSyncs.h"
#include "UI/Shell/WindowPreferences.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QIcon>
#include <QTimer>
#include <QToolBar>

namespace quorvel {
namespace {

// A reason as a sentence of its own, so the text after it does not run into it.
QString asSentence(QString text) {
  // Trimming comes first so that the last character is a visible one: "disk full " gives "disk
  // full.", while "Retry?" stays as it is. Blank text stays empty, and the empty check keeps
  // back() from being called on it.
  text = text.trimmed();
  if (!text.isEmpty() && !QStringLiteral(".!?").contains(text.back())) text += QLatin1Char('.');
  return text;
}

}  // namespace

MainWindow::MainWindow(const QUuid& configurationID, Dependencies dependencies, std::optional<QUuid> selection,
                       ColumnVisibility columnVisibility, QWidget* parent)
    : QMainWindow(parent), deps_(std::move(dependencies)) {
  // The name also forms part of the preference key for the stored selection, so each
  // configuration's window remembers its own; changing the naming scheme would orphan the stored
  // values.
  setObjectName(Scenes::mainWindowIdentifier(configurationID));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Quorvel"));
  resize(1100, 700);

  // Made before the split view, so it is gone before the view's late frontmost reports.
  viewModel_ = new MainWindowViewModel(selection, {}, this);
  publishFocusedViewModel(this, viewModel_, FocusedWindow::Kind::main);
  exportPresenter_ = new ExportPresenter(this, viewModel_, Logging::logger("App"), this);
  connect(viewModel_, &MainWindowViewModel::showNewConfigurationAlertChanged, this,
          &MainWindow::newConfigurationAlertChanged);
  connect(viewModel_, &MainWindowViewModel::showImportConfigurationChanged, this,
          &MainWindow::importConfigurationChanged);
  connect(viewModel_, &MainWindowViewModel::showContactSupportSheetChanged, this, &MainWindow::contactSupportChanged);
  // Calls done once on either outcome, with nullopt when the user cancels.
  // importConfigurationChanged() relies on that, since its callback is what allows the next import
  // to start.
  chooseImportFile_ = [](QWidget* window, std::function<void(const std::optional<QString>&)> done) {
    auto* dialog = new QFileDialog(window, QStringLiteral("Import Configuration"), QString(),
                                   QStringLiteral("Quorvel Configuration (*.qvconfig);;All Files (*)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
      const QStringList files = dialog->selectedFiles();
      if (result == QDialog::Accepted && !files.isEmpty()) done(files.first());
      else done(std::nullopt);
    });
    dialog->open();
  };
  // context() hands out viewModel_, so the view model has to exist by now.
  splitView_ = new MainSplitView(context(), deps_.components, this);
  splitView_->setColumnVisibility(columnVisibility);
  setCentralWidget(splitView_);
  ReaderWindow(this).followTitleOf(splitView_->detail());
  buildToolbar();
  buildSyncs();

  auto* data = deps_.dataController;
  // Taken as the baseline before connecting: channels already unavailable when the window is made
  // do not count as a change, and the alert waits for a step from none to some.
  lastUnavailable_ = data->unavailableDeviceChannels();
  connect(data, &DataController::unavailableDeviceChannelsChanged, this, &MainWindow::unavailableDevicesChanged);
  saveFailureAlert_ = new ErrorAlert(this, QStringLiteral("OK"), this);
  connect(data, &DataController::saveFailed, this, [this](const QString& reason) {
    saveFailureAlert_->setError(AlertError{QStringLiteral("Your settings could not be saved."),
                                           asSentence(reason) + QStringLiteral(" Changes are kept while Quorvel runs and saved "
                                                                   "again with the next change.")});
  });
  // A change may have removed the selected item or replaced the whole list, so the selection is
  // checked again each time.
  connect(data, &DataController::configurationChanged, this,
          [this] { validateSelection(deps_.dataController->configuration().channels()); });
  connect(viewModel_, &MainWindowViewModel::selectionChanged, this, [this] {
    // restoreSelection() sets the selection while appeared_ is still false on first show, so a
    // value just read from the store is not written straight back.
    if (!appeared_) return;
    deps_.dataController->setSelectedItemID(viewModel_->selection());
    storeSelection();
  });
  connect(viewModel_, &MainWindowViewModel::floatingWindowChanged, this, &MainWindow::applyFloating);
  connect(viewModel_, &MainWindowViewModel::translucentWindowChanged, this, &MainWindow::applyTranslucent);

  auto* actions = deps_.actionCenter;
  connect(actions, &ActionCenter::selectChannelAction, this, [this](const QVariant& object) {
    // The action carries an untyped payload; anything other than a QUuid is ignored and leaves the
    // selection alone.
    if (object.typeId() == QMetaType::QUuid) viewModel_->setSelection(object.toUuid());
  });
  connect(actions, &ActionCenter::selectPreviousChannelAction, this, &MainWindow::selectPreviousChannel);
  connect(actions, &ActionCenter::selectNextChannelAction, this, &MainWindow::selectNextChannel);
  connect(actions, &ActionCenter::showWindowAction, this, [this] { ReaderWindow(this).show(); });
  connect(actions, &ActionCenter::hideWindowAction, this, [this] { ReaderWindow(this).hide(); });

  // Over everything the window shows, toolbar included.
  flashView_ = deps_.drawWindowFlash || !deps_.windowFlasher
                   ? new WindowFlashView(this)
                   : new WindowFlashView(this, ReaderWindow(this, deps_.windowFlasher));
  connect(actions, &ActionCenter::flashWindowAction, flashView_, &WindowFlashView::enqueue);
}

MainWindow::~MainWindow() = default;

// The base class runs first because it settles whether the event is accepted; a refused close
// emits nothing. Deletion through WA_DeleteOnClose comes after this handler, so receivers of
// closed() still have a live window.
void MainWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) emit closed();
}

// The view model pointer is borrowed: this window is its parent and destroys it, so holders must
// not keep it beyond the window's life.
MainWindowContext MainWindow::context() const {
  return MainWindowContext{deps_.dataController, viewModel_, deps_.openWindow};
}

QString MainWindow::storedSelectionKey() const {
  return QStringLiteral("scene-storage.") + objectName() + QStringLiteral(".selection");
}

void MainWindow::buildToolbar() {
  auto* toolbar = addToolBar(QStringLiteral("Window"));
  toolbar->setObjectName(QStringLiteral("windowToolbar"));
  toolbar->setMovable(false);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  routingMatrixAction_ = toolbar->addAction(QIcon::fromTheme(QStringLiteral("view-grid")), QStringLiteral("Routing Matrix"));
  routingMatrixAction_->setObjectName(QStringLiteral("routingMatrix"));
  routingMatrixAction_->setToolTip(QStringLiteral("Open the routing matrix"));
  connect(routingMatrixAction_, &QAction::triggered, this, [this] {
    if (deps_.openWindow) deps_.openWindow(Scenes::kMatrix, std::nullopt);
  });

  inspectorAction_ = toolbar->addAction(QIcon::fromTheme(QStringLiteral("sidebar-show-right")), QStringLiteral("Inspector"));
  inspectorAction_->setObjectName(QStringLiteral("toggleInspector"));
  inspectorAction_->setToolTip(QStringLiteral("Show or hide the inspector"));
  inspectorAction_->setCheckable(true);
  inspectorAction_->setChecked(viewModel_->showInspector());
  // The button and the view model update each other. The loop ends because setChecked() emits
  // toggled only when the checked state really changes.
  connect(inspectorAction_, &QAction::toggled, viewModel_, &MainWindowViewModel::setShowInspector);
  connect(viewModel_, &MainWindowViewModel::showInspectorChanged, this,
          [this] { inspectorAction_->setChecked(viewModel_->showInspector()); });
  giveToolbarButtonsTabStops(toolbar);
}

// Runs in the constructor, since appear() uses syncs_ without a null check.
void MainWindow::buildSyncs() {
  syncs_ = std::make_unique<WindowPreferenceSyncs>(*deps_.preferences, WindowPreferences::main(), *viewModel_, *this);
  syncs_->addTranscriptPreferences();
  syncs_->addSwitch(WindowPreferences::kShowInspector, true, &MainWindowViewModel::showInspector,
                    &MainWindowViewModel::setShowInspector, &MainWindowViewModel::showInspectorChanged);
}

// Acts on each change from hidden to shown, so a window hidden and shown again goes through
// appear() again. It runs before the base call, which lets the restored state be in place when the
// window becomes visible. Showing an already visible window does nothing extra.
void MainWindow::setVisible(bool visible) {
  if (visible && !isVisible() && !reapplyingFlags_) appear();
  QMainWindow::setVisible(visible);
}

void MainWindow::appear() {
  syncs_->appear();
  restoreSelection();
  applyFloating();
  applyTranslucent();
  // Set only after the stored state is applied; from here on, selection changes are passed to the
  // data controller and stored.
  appeared_ = true;
  // Deferred to the event loop so that the window is shown before a permissions sheet is attached
  // to it. With this as the context object, the call is dropped if the window is destroyed first.
  QTimer::singleShot(0, this, &MainWindow::runStartupChecks);
}

void MainWindow::applyFloating() {
  // Re-showing after the flag change is not the window appearing.
  reapplyingFlags_ = true;
  // Without the flag around this call, a re-show would pass through setVisible() into appear(),
  // which calls applyFloating() again.
  ReaderWindow(this).setFloating(viewModel_->floatingWindow());
  reapplyingFlags_ = false;
}

void MainWindow::applyTranslucent() { ReaderWindow(this).setTranslucent(viewModel_->translucentWindow()); }

// A stored selection wins over the one passed to the constructor. With nothing stored, the current
// selection is saved instead, so the next restore finds it. When both agree, or both are empty,
// nothing is touched.
void MainWindow::restoreSelection() {
  auto* store = deps_.preferences;
  const QString key = storedSelectionKey();
  std::optional<QUuid> stored;
  if (const auto text = store->stringValue(key)) stored = UuidRawValue::fromText(*text);
  const auto& current = viewModel_->selection();
  if (current == stored) return;
  if (!stored) {
    storeSelection();
    return;
  }
  viewModel_->setSelection(stored);
}

// No selection is passed on as nullopt rather than as an empty string, so it stays distinct from
// stored text.
void MainWindow::storeSelection() {
  const auto& selection = viewModel_->selection();
  deps_.preferences->setString(storedSelectionKey(),
                               selection ? std::optional<QString>(UuidRawValue::toText(*selection)) : std::nullopt);
}

void MainWindow::runStartupChecks() {
  auto* data = deps_.dataController;
  // Assumed missing until both permissions prove granted. Speech access is looked up only once
  // input access is authorized: input authorized with speech denied still raises the alert, and
  // input denied raises it without asking about speech.
  bool missing = true;
  if (data->inputAccess() == AccessStatus::authorized) missing = data->speechAccess() != AccessStatus::authorized;
  // Also called with false, so a window shown again after the permissions were granted withdraws
  // an alert left standing.
  setShowPermissionsAlert(missing);
  validateSelection(data->configuration().channels());
}

// Keeps a selection that is among the items and otherwise falls back to the first one. With items
// A and B, a selection of B stays, while C or no selection becomes A. An empty list clears the
// selection.
void MainWindow::validateSelection(const QList<CommunicationItem>& items) {
  const auto& selection = viewModel_->selection();
  if (!items.isEmpty() && selection) {
    for (const auto& item : items) {
      if (item.id() == *selection) return;
    }
  }
  if (items.isEmpty()) viewModel_->setSelection(std::nullopt);
  else viewModel_->setSelection(items.first().id());
}

void MainWindow::selectPreviousChannel() {
  const auto& items = deps_.dataController->configuration().channels();
  const auto& selection = viewModel_->selection();
  qsizetype index = -1;
  for (qsizetype i = 0; selection && i < items.size(); ++i) {
    if (items[i].id() == *selection) {
      index = i;
      break;
    }
  }
  // Covers two cases: -1 for a selection that is absent or not in the list, and 0 for the first
  // item, which has nothing before it. There is no wrapping; from index 2 the selection moves to
  // index 1.
  if (index <= 0) return;
  viewModel_->setSelection(items[index - 1].id());
}

void MainWindow::selectNextChannel() {
  const auto& items = deps_.dataController->configuration().channels();
  const auto& selection = viewModel_->selection();
  qsizetype index = 0;
  for (qsizetype i = 0; selection && i < items.size(); ++i) {
    if (items[i].id() == *selection) {
      index = i;
      break;
    }
  }
  const qsizetype next = index + 1;
  // Stops at the end instead of wrapping: with three items and the last selected, next is 3 and
  // nothing changes. The test also covers an empty list, so the access below stays in range.
  if (next >= items.size()) return;
  viewModel_->setSelection(items[next].id());
}

// Reacts only when the list goes from empty to filled or back. Going from one unavailable channel
// to two does not raise the alert again, so one the user dismissed stays away until the list has
// been empty in between.
void MainWindow::unavailableDevicesChanged() {
  const auto current = deps_.dataController->unavailableDeviceChannels();
  const bool wasEmpty = lastUnavailable_.isEmpty();
  lastUnavailable_ = current;
  if (wasEmpty && !current.isEmpty()) setShowUnavailableDevicesAlert(true);
  else if (!wasEmpty && current.isEmpty()) setShowUnavailableDevicesAlert(false);
}

void MainWindow::setShowPermissionsAlert(bool show) {
  // Stops repeated requests and re-entry from a finishing sheet. The flag is updated before the
  // sheet is touched, so code run while presenting already reads the new value.
  if (showPermissionsAlert_ == show) return;
  showPermissionsAlert_ = show;
  // Without a factory no dialog opens, yet the flag still changes and the signal below is still
  // emitted.
  presentSheet(permissionsSheet_, deps_.components.permissionsSheet, show);
  emit showPermissionsAlertChanged();
}

void MainWindow::setShowUnavailableDevicesAlert(bool show) {
  if (showUnavailableDevicesAlert_ == show) return;
  showUnavailableDevicesAlert_ = show;
  presentSheet(unavailableDevicesSheet_, deps_.components.unavailableDevicesSheet, show);
  emit showUnavailableDevicesAlertChanged();
}

// Serves both alerts; sheet refers to the member that tracks the dialog in question. Hiding is
// also how a dialog the user finished gets freed, because its handler calls the setter with false,
// which ends up here.
void MainWindow::presentSheet(QPointer<QDialog>& sheet, const ShellComponents::SheetFactory& factory, bool show) {
  if (!show) {
    if (sheet) {
      QPointer<QDialog> old = sheet;
      // Emptied before close(), so the finished handler no longer recognises the dialog and does
      // not call the setter a second time.
      sheet = nullptr;
      old->close();
      old->deleteLater();
    }
    return;
  }
  if (sheet || !factory) return;
  QDialog* dialog = factory(context());
  if (!dialog) return;
  // The one-argument setParent() would reset the window flags and embed the dialog as a plain
  // child; passing them keeps it a window of its own, now attached to this one.
  dialog->setParent(this, dialog->windowFlags() | Qt::Sheet | Qt::Dialog);
  dialog->setWindowModality(Qt::WindowModal);
  sheet = dialog;
  // Noted by address now, as the handler runs later and has to know which member to compare and
  // which setter to call.
  const bool permissions = &sheet == &permissionsSheet_;
  connect(dialog, &QDialog::finished, this, [this, dialog, permissions] {
    if (permissions ? permissionsSheet_ != dialog : unavailableDevicesSheet_ != dialog) return;
    if (permissions) setShowPermissionsAlert(false);
    else setShowUnavailableDevicesAlert(false);
  });
  dialog->open();
}

void MainWindow::newConfigurationAlertChanged() {
  if (!viewModel_->showNewConfigurationAlert()) {
    // reject() emits finished, and the handler below does the clean-up for this path as well as
    // for the buttons.
    if (newConfigurationDialog_) newConfigurationDialog_->reject();
    return;
  }
  if (newConfigurationDialog_) return;
  auto* dialog = new QInputDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName(QStringLiteral("newConfigurationAlert"));
  dialog->setWindowTitle(QStringLiteral("New Configuration"));
  dialog->setLabelText(QStringLiteral("Enter a name for the new configuration:"));
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setOkButtonText(QStringLiteral("OK"));
  dialog->setCancelButtonText(QStringLiteral("Cancel"));
  dialog->setWindowModality(Qt::WindowModal);
  // QInputDialog has no accessor for its line edit or button box, so both are looked up among its
  // children and left alone if absent.
  if (auto* field = dialog->findChild<QLineEdit*>()) field->setPlaceholderText(QStringLiteral("Configuration Name"));
  newConfigurationDialog_ = dialog;
  // Typing a name and pressing Return creates it.
  if (auto* box = dialog->findChild<QDialogButtonBox*>()) makePrimaryButton(box->button(QDialogButtonBox::Ok));
  connect(dialog, &QInputDialog::finished, this, [this, dialog](int result) {
    // The field starts empty every time the alert opens.
    if (result == QDialog::Accepted) createNewConfiguration(dialog->textValue());
    // Dropped before the flag is reset, since that reset can call newConfigurationAlertChanged()
    // again, which would otherwise reject a dialog that is already finishing.
    if (newConfigurationDialog_ == dialog) newConfigurationDialog_ = nullptr;
    viewModel_->setShowNewConfigurationAlert(false);
  });
  dialog->open();
}

void MainWindow::contactSupportChanged() {
  // Follows the same pattern as the new configuration dialog: a lowered flag rejects the sheet,
  // and a raised one while it is open does nothing.
  if (!viewModel_->showContactSupportSheet()) {
    if (contactSupportSheet_) contactSupportSheet_->reject();
    return;
  }
  if (contactSupportSheet_) return;
  auto* sheet = new ContactSupportSheet(this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  contactSupportSheet_ = sheet;
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    // The pointer goes first here too, so the flag change finds no sheet to reject.
    if (contactSupportSheet_ == sheet) contactSupportSheet_ = nullptr;
    viewModel_->setShowContactSupportSheet(false);
  });
  sheet->open();
}

// A fresh random id tells configurations apart, which is why equal names do not collide.
void MainWindow::createNewConfiguration(const QString& name) {
  // The name is taken as typed: empty, or the same as another configuration's.
  deps_.dataController->setConfiguration(SessionConfiguration(QUuid::createUuid(), name, {}, {}, {}));
}

void MainWindow::importConfigurationChanged() {
  // choosingImport_ keeps a second chooser from opening while one is up. Lowering the flag
  // meanwhile does not close the chooser; it stays until the user answers.
  if (!viewModel_->showImportConfiguration() || choosingImport_) return;
  choosingImport_ = true;
  QPointer<MainWindow> self(this);
  chooseImportFile_(this, [self](const std::optional<QString>& path) {
    // The chooser may answer after the window is gone, so the window is reached through a guarded
    // pointer.
    if (!self) return;
    self->choosingImport_ = false;
    // Reset before the import starts, so that a new request raises the flag afresh even if this
    // import fails.
    self->viewModel_->setShowImportConfiguration(false);
    if (path) self->handleImport(path);
  });
}

// Requires a path; the caller filters out a cancelled choice before the dereference below. The
// event is tracked before reading, so failed imports are counted too.
void MainWindow::handleImport(const std::optional<QString>& path) {
  Analytics::track(QStringLiteral("import_configuration"));
  auto imported = deps_.dataController->importConfiguration(*path);
  if (!imported) {
    Logging::logger("App")->error("Failed import read. {}", imported.error().description().toStdString());
    // Borrows the export presenter's alert, so import and export errors share one alert on this
    // window.
    exportPresenter_->errorAlert().setError(AlertError::from(imported.error()));
  }
}

}  // namespace quorvel

#include "moc_MainWindow.cpp"
