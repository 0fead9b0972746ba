#pragma once

#include "Model/CommunicationItem.h"
#include "UI/Shell/ChannelConfigurationSheet.h"

#include <QDialog>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class DataController;
class MainWindowViewModel;

// What the parts of a main window work with.
struct MainWindowContext {
  DataController* dataController = nullptr;
  MainWindowViewModel* viewModel = nullptr;
  // Opens (or brings forward) a window by scene identifier, with the value it presents.
  std::function<void(const QString& identifier, const std::optional<QUuid>& value)> openWindow;
};

// The widgets that fill a main window, made by the modules that own them. A missing factory
// leaves a plain placeholder (no sheet for a missing sheet factory).
struct ShellComponents {
  using PaneFactory = std::function<QWidget*(const MainWindowContext&)>;
  using SheetFactory = std::function<QDialog*(const MainWindowContext&)>;
  // The creation sheets hand a new channel or group to `addItem`, which adds and selects it.
  using ChannelSheetFactory = std::function<QDialog*(const ChannelConfigurationSheet&, const MainWindowContext&,
                                                     std::function<void(const CommunicationItem&)> addItem)>;

  PaneFactory sidebar;
  PaneFactory transcript;
  PaneFactory inspector;
  ChannelSheetFactory channelSheet;
  SheetFactory permissionsSheet;
  SheetFactory unavailableDevicesSheet;
};

}  // namespace quorvel
