/*
 * Adapts the main window's view model to the interface the transcript pane works with: getters and
 * setters forward to the model, and its change signals are re-emitted as this object's own. No
 * value is cached here, so the model stays the single source. The model is held weakly; once it is
 * gone, the setters do nothing and the getters return fixed fallbacks.
 */
#include "App/MainWindowTranscriptState.h"

#include "UI/Shell/MainWindowViewModel.h"

namespace quorvel {

MainWindowTranscriptState::MainWindowTranscriptState(MainWindowViewModel* model, QObject* parent)
    : TranscriptWindowState(parent), model_(model) {
  // Connected signal to signal, so a listener that calls a getter in response reads the model's
  // value at that moment. Qt drops the connections when either object is destroyed.
  connect(model, &MainWindowViewModel::isFrontmostChanged, this, &TranscriptWindowState::isFrontmostChanged);
  connect(model, &MainWindowViewModel::selectionChanged, this, &TranscriptWindowState::selectionChanged);
  connect(model, &MainWindowViewModel::fontSizeChanged, this, &TranscriptWindowState::fontSizeChanged);
  connect(model, &MainWindowViewModel::fontNameChanged, this, &TranscriptWindowState::fontNameChanged);
  connect(model, &MainWindowViewModel::keepCurrentChanged, this, &TranscriptWindowState::keepCurrentChanged);
  connect(model, &MainWindowViewModel::showInspectorChanged, this, &TranscriptWindowState::showInspectorChanged);
}

bool MainWindowTranscriptState::isFrontmost() const { return model_ && model_->isFrontmost(); }
std::optional<QUuid> MainWindowTranscriptState::selection() const {
  return model_ ? model_->selection() : std::nullopt;
}
void MainWindowTranscriptState::setSelection(const std::optional<QUuid>& selection) {
  if (model_) model_->setSelection(selection);
}
double MainWindowTranscriptState::fontSize() const { return model_ ? model_->fontSize() : kDefaultFontSize; }
void MainWindowTranscriptState::setFontSize(double size) {
  if (model_) model_->setFontSize(size);
}
std::optional<QString> MainWindowTranscriptState::fontName() const {
  return model_ ? model_->fontName() : std::nullopt;
}
// Falls back to true without a model, unlike isFrontmost and showInspector, which fall back to
// false.
bool MainWindowTranscriptState::keepCurrent() const { return !model_ || model_->keepCurrent(); }
void MainWindowTranscriptState::setKeepCurrent(bool keepCurrent) {
  if (model_) model_->setKeepCurrent(keepCurrent);
}
bool MainWindowTranscriptState::showInspector() const { return model_ && model_->showInspector(); }
void MainWindowTranscriptState::setShowInspector(bool show) {
  if (model_) model_->setShowInspector(show);
}

}  // namespace quorvel

#include "moc_MainWindowTranscriptState.cpp"
