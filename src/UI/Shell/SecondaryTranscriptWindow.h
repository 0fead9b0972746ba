#pragma once

#include "UI/Shell/ShellComponents.h"

#include <QMainWindow>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class DataController;
class ExportPresenter;
class MainWindowViewModel;
class PreferenceStore;
class WindowPreferenceSyncs;

// A transcript of one channel or group in a window of its own ("Transcript View"). It has
// its own view model (the menus act on it while it is key), keeps Float on Top, Translucent,
// font size, auto-scroll and the transcript font per item, returns to the item it showed when
// restored, and writes the exports started while it is key. It never flashes.
class SecondaryTranscriptWindow : public QMainWindow {
  Q_OBJECT

 public:
  struct Dependencies {
    DataController* dataController = nullptr;
    PreferenceStore* preferences = nullptr;
    std::function<void(const QString& identifier, const std::optional<QUuid>& value)> openWindow;
    ShellComponents::PaneFactory transcript;
  };

  SecondaryTranscriptWindow(std::optional<QUuid> itemID, Dependencies dependencies, QWidget* parent = nullptr);
  ~SecondaryTranscriptWindow() override;

  const std::optional<QUuid>& itemID() const { return itemID_; }
  MainWindowViewModel& viewModel() const { return *viewModel_; }
  ExportPresenter& exportPresenter() const { return *exportPresenter_; }
  QString storedSelectionKey() const;

  void setVisible(bool visible) override;

 private:
  void appear();
  void restoreSelection();
  void applyFloating();
  void applyTranslucent();
  void buildSyncs();

  std::optional<QUuid> itemID_;
  Dependencies deps_;
  MainWindowViewModel* viewModel_ = nullptr;
  ExportPresenter* exportPresenter_ = nullptr;
  std::unique_ptr<WindowPreferenceSyncs> syncs_;
  bool reapplyingFlags_ = false;
};

}  // namespace quorvel
