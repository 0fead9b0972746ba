/*
 * Builds a transcript window around one view model, which the pane, the preference syncs and the
 * export presenter share. The constructor wires these together; each change from hidden to visible
 * then runs the syncs, restores the selection and applies floating and translucency. Later changes
 * of those two values arrive through the view model's signals. Without a preference store there
 * are no syncs and no stored selection.
 */
#include "UI/Shell/SecondaryTranscriptWindow.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Logging/Logging.h"
#include "UI/Helpers/Binding.h"
#include "UI/Shell/ExportPresenter.h"
#include "UI/Shell/FocusedViewModel.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/PreferenceStore.h"
#include "UI/Shell/ReaderWindow.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Shell/WindowPreferenceSyncs.h"
#include "UI/Shell/WindowPreferences.h"

#include <QLabel>

namespace quorvel {

SecondaryTranscriptWindow::SecondaryTranscriptWindow(std::optional<QUuid> itemID, Dependencies dependencies,
                                                     QWidget* parent)
    : QMainWindow(parent), itemID_(std::move(itemID)), deps_(std::move(dependencies)) {
  // Set early because storedSelectionKey builds its key from the object name; another name would
  // mean another stored selection.
  setObjectName(Scenes::transcriptWindowIdentifier(itemID_));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Transcript View"));
  resize(600, 700);

  // Made before the pane, whose factory receives it in the context.
  viewModel_ = new MainWindowViewModel(itemID_, {}, this);
  publishFocusedViewModel(this, viewModel_, FocusedWindow::Kind::transcript);

  QWidget* pane = nullptr;
  if (deps_.transcript) pane = deps_.transcript(MainWindowContext{deps_.dataController, viewModel_, deps_.openWindow});
  if (!pane) {
    auto* label = new QLabel(QStringLiteral("No transcript"));
    label->setAlignment(Qt::AlignCenter);
    pane = label;
  }
  setCentralWidget(pane);
  ReaderWindow(this).followTitleOf(pane);

  viewModel_->followFrontmostOf(pane);

  exportPresenter_ = new ExportPresenter(this, viewModel_, Logging::logger("Secondary Window"), this);
  buildSyncs();
  connect(viewModel_, &MainWindowViewModel::floatingWindowChanged, this, &SecondaryTranscriptWindow::applyFloating);
  connect(viewModel_, &MainWindowViewModel::translucentWindowChanged, this,
          &SecondaryTranscriptWindow::applyTranslucent);
}

SecondaryTranscriptWindow::~SecondaryTranscriptWindow() = default;

QString SecondaryTranscriptWindow::storedSelectionKey() const {
  return QStringLiteral("scene-storage.") + objectName() + QStringLiteral(".selection");
}

void SecondaryTranscriptWindow::buildSyncs() {
  if (!deps_.preferences) return;
  syncs_ = std::make_unique<WindowPreferenceSyncs>(*deps_.preferences, WindowPreferences::transcript(itemID_),
                                                   *viewModel_, *this);
  syncs_->addTranscriptPreferences();
}

void SecondaryTranscriptWindow::setVisible(bool visible) {
  // Only a change from hidden to visible counts as an appearance: a repeated show, or one made
  // while applyFloating is running, skips appear().
  if (visible && !isVisible() && !reapplyingFlags_) appear();
  QMainWindow::setVisible(visible);
}

void SecondaryTranscriptWindow::appear() {
  // The syncs go first, so values they put into the view model reach the window in the two apply
  // calls below.
  if (syncs_) syncs_->appear();
  restoreSelection();
  applyFloating();
  applyTranslucent();
}

void SecondaryTranscriptWindow::restoreSelection() {
  auto* store = deps_.preferences;
  if (!store) return;
  const QString key = storedSelectionKey();
  std::optional<QUuid> stored;
  if (const auto text = store->stringValue(key)) stored = UuidRawValue::fromText(*text);
  const auto& current = viewModel_->selection();
  if (current == stored) return;
  // The two differ here, so with nothing stored the view model must have a selection and
  // dereferencing it is valid. That selection becomes the stored one; in the other case the stored
  // one wins.
  if (!stored) {
    store->setString(key, UuidRawValue::toText(*current));
    return;
  }
  viewModel_->setSelection(stored);
}

void SecondaryTranscriptWindow::applyFloating() {
  // Changing a window's flags can hide it and show it again. This keeps setVisible from calling
  // appear(), which would come back here.
  reapplyingFlags_ = true;
  ReaderWindow(this).setFloating(viewModel_->floatingWindow());
  reapplyingFlags_ = false;
}

void SecondaryTranscriptWindow::applyTranslucent() {
  ReaderWindow(this).setTranslucent(viewModel_->translucentWindow());
}

}  // namespace quorvel

#include "moc_SecondaryTranscriptWindow.cpp"
