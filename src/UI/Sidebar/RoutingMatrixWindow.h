#pragma once

#include <QWidget>

#include <optional>

class QComboBox;
class QVBoxLayout;

namespace quorvel {

class AudioDeviceWatching;
class DataController;

// The routing matrix: a "Channels" tab routing audio inputs to channels and a "Groups" tab
// putting channels into groups. One grid is shown at a time; the tab picker sits in the
// shown grid's corner, so an empty grid offers no switch.
class RoutingMatrixView : public QWidget {
  Q_OBJECT

 public:
  enum class Tab { channels, groups };

  RoutingMatrixView(DataController& data, AudioDeviceWatching* devices, Tab tab = Tab::channels,
                    QWidget* parent = nullptr);

  Tab selectedTab() const { return tab_; }
  void setSelectedTab(Tab tab);
  QWidget* currentGrid() const { return grid_; }

  static QString tabText(Tab tab);
  static std::optional<Tab> tabFromText(const QString& text);

 private:
  void showGrid();
  // The tab picker and what names it to a screen reader.
  QWidget* makeTabPicker();

  DataController& data_;
  AudioDeviceWatching* devices_;
  Tab tab_;
  QVBoxLayout* layout_;
  QWidget* grid_ = nullptr;
};

// The window content the shell shows for the routing matrix; starts on the "Channels" tab.
QWidget* makeRoutingMatrixWindow(DataController& data, AudioDeviceWatching* devices);

}  // namespace quorvel
