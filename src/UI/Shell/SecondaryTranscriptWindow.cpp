#include "UI/Shell/SecondaryTranscriptWindow.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Diagnostics/Logging.h"
#include "UI/Helpers/Binding.h"
#include "UI/Helpers/FrontmostWindowObserver.h"
#include "UI/Shell/ExportPresenter.h"
#include "UI/Shell/FocusedViewModel.h"
#include "UI/Shell/MainWindowViewModel.h"
#include "UI/Shell/PreferenceStore.h"
#include "UI/Shell/ReaderWindow.h"
#include "UI/Shell/SceneIdentifiers.h"
#include "UI/Shell/StorageSync.h"
#include "UI/Shell/WindowPreferences.h"

#include <QLabel>
#include <QTimer>

namespace quorvel {

SecondaryTranscriptWindow::SecondaryTranscriptWindow(std::optional<QUuid> itemID, Dependencies dependencies,
                                                     QWidget* parent)
    : QMainWindow(parent), itemID_(std::move(itemID)), deps_(std::move(dependencies)) {
  setObjectName(Scenes::transcriptWindowIdentifier(itemID_));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Transcript View"));
  resize(600, 700);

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

  // Reports arrive while the window goes away: queue them and let the model's lifetime decide.
  QPointer<MainWindowViewModel> model(viewModel_);
  new FrontmostWindowObserver(pane, [model](bool frontmost) {
    QTimer::singleShot(0, model, [model, frontmost] {
      if (model) model->setIsFrontmost(frontmost);
    });
  });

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
  auto* store = deps_.preferences;
  if (!store) return;
  const auto keys = WindowPreferences::transcript(itemID_);
  auto* model = viewModel_;

  auto add = [this, store](auto storage, auto viewModel, const QString& key, void (MainWindowViewModel::*signal)()) {
    using T = decltype(storage.get());
    auto sync = std::make_shared<StorageSync<T>>(storage, viewModel);
    syncs_.push_back(sync);
    appearSyncs_.push_back([sync] { sync->appear(); });
    connect(viewModel_, signal, this, [sync] { sync->viewModelChanged(); });
    connect(store, &PreferenceStore::valueChanged, this, [sync, key](const QString& changed) {
      if (changed == key) sync->storageChanged();
    });
  };
  auto boolStorage = [store](const QString& key, bool fallback) {
    return Binding<bool>([store, key, fallback] { return store->boolValue(key, fallback); },
                         [store, key](const bool& value) { store->setBool(key, value); });
  };
  auto boolModel = [model](bool (MainWindowViewModel::*get)() const, void (MainWindowViewModel::*set)(bool)) {
    return Binding<bool>([model, get] { return (model->*get)(); }, [model, set](const bool& value) { (model->*set)(value); });
  };

  const QString floatingKey = keys.key(WindowPreferences::kFloatingWindow);
  add(boolStorage(floatingKey, false),
      boolModel(&MainWindowViewModel::floatingWindow, &MainWindowViewModel::setFloatingWindow), floatingKey,
      &MainWindowViewModel::floatingWindowChanged);
  const QString translucentKey = keys.key(WindowPreferences::kTranslucentWindow);
  add(boolStorage(translucentKey, false),
      boolModel(&MainWindowViewModel::translucentWindow, &MainWindowViewModel::setTranslucentWindow), translucentKey,
      &MainWindowViewModel::translucentWindowChanged);
  const QString fontSizeKey = keys.key(WindowPreferences::kFontSize);
  add(Binding<double>(
          [store, fontSizeKey] {
            return WindowPreferences::sanitisedFontSize(
                store->doubleValue(fontSizeKey, WindowPreferences::kDefaultFontSize));
          },
          [store, fontSizeKey](const double& value) {
            store->setDouble(fontSizeKey, WindowPreferences::sanitisedFontSize(value));
          }),
      Binding<double>([model] { return model->fontSize(); }, [model](const double& value) { model->setFontSize(value); }),
      fontSizeKey, &MainWindowViewModel::fontSizeChanged);
  const QString fontKey = WindowPreferences::kTranscriptFontKey;
  add(Binding<std::optional<QString>>([store, fontKey] { return store->stringValue(fontKey); },
                                      [store, fontKey](const std::optional<QString>& value) {
                                        store->setString(fontKey, value);
                                      }),
      Binding<std::optional<QString>>([model] { return model->fontName(); },
                                      [model](const std::optional<QString>& value) { model->setFontName(value); }),
      fontKey, &MainWindowViewModel::fontNameChanged);
  const QString keepCurrentKey = keys.key(WindowPreferences::kKeepCurrent);
  add(boolStorage(keepCurrentKey, true),
      boolModel(&MainWindowViewModel::keepCurrent, &MainWindowViewModel::setKeepCurrent), keepCurrentKey,
      &MainWindowViewModel::keepCurrentChanged);
}

void SecondaryTranscriptWindow::setVisible(bool visible) {
  if (visible && !isVisible() && !reapplyingFlags_) appear();
  QMainWindow::setVisible(visible);
}

void SecondaryTranscriptWindow::appear() {
  for (const auto& sync : appearSyncs_) sync();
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
  if (!stored) {
    store->setString(key, UuidRawValue::toText(*current));
    return;
  }
  viewModel_->setSelection(stored);
}

void SecondaryTranscriptWindow::applyFloating() {
  reapplyingFlags_ = true;
  ReaderWindow(this).setFloating(viewModel_->floatingWindow());
  reapplyingFlags_ = false;
}

void SecondaryTranscriptWindow::applyTranslucent() {
  ReaderWindow(this).setTranslucent(viewModel_->translucentWindow());
}

}  // namespace quorvel

#include "moc_SecondaryTranscriptWindow.cpp"
