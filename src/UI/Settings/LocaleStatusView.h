#pragma once

#include "SpeechRecognition/LocaleAssetStatus.h"

#include <QLabel>
#include <QWidget>

namespace quorvel {

// One reserved language of the asset status summary: its name and its asset state
// ("Ready", "Downloading…", "Downloaded", "Unknown" or "Unsupported").
class LocaleStatusView : public QWidget {
  Q_OBJECT

 public:
  explicit LocaleStatusView(const LocaleAssetStatus& status, QWidget* parent = nullptr);

  QLabel* nameLabel() const { return name_; }
  // The state's text.
  QLabel* stateLabel() const { return state_; }
  QLabel* stateIcon() const { return icon_; }
  // The busy indicator, present only while downloading.
  QWidget* progress() const { return progress_; }

  static QString stateText(LocaleAssetStatus::AssetStatus status);
  static QColor stateColor(LocaleAssetStatus::AssetStatus status, const QPalette& palette);

 private:
  QLabel* name_;
  QLabel* icon_;
  QLabel* state_;
  QWidget* progress_ = nullptr;
};

}  // namespace quorvel
