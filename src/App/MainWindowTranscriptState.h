#pragma once

#include "UI/Transcript/TranscriptWindowState.h"

#include <QPointer>

namespace quorvel {

class MainWindowViewModel;

// A window's view model as its transcript pane sees it; follows every change of the model.
class MainWindowTranscriptState : public TranscriptWindowState {
  Q_OBJECT

 public:
  explicit MainWindowTranscriptState(MainWindowViewModel* model, QObject* parent = nullptr);

  bool isFrontmost() const override;
  std::optional<QUuid> selection() const override;
  void setSelection(const std::optional<QUuid>& selection) override;
  double fontSize() const override;
  void setFontSize(double size) override;
  std::optional<QString> fontName() const override;
  bool keepCurrent() const override;
  void setKeepCurrent(bool keepCurrent) override;
  bool showInspector() const override;
  void setShowInspector(bool show) override;

 private:
  QPointer<MainWindowViewModel> model_;
};

}  // namespace quorvel
