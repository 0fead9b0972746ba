#pragma once

#include "Model/DeviceInput.h"

#include <QSet>
#include <QUuid>
#include <QWidget>

#include <variant>
#include <vector>

class QMenu;

namespace quorvel {

class AudioDeviceWatching;
class DataController;
class MatrixGridPage;
class MatrixGridView;

// One column of the routing grid: a device's summary column, or one of its inputs.
struct ChannelMatrixColumn {
  QString summaryDevice;             // set for a summary column
  std::optional<DeviceInput> input;  // set for an input column
  bool isSummary() const { return !input.has_value(); }
};

// Channels by audio inputs: a click routes a channel to an input, or clears it.
// Rebuilt from the data controller's configuration and the device list at every change.
class ChannelMatrixGridView : public QWidget {
  Q_OBJECT

 public:
  ChannelMatrixGridView(DataController& data, AudioDeviceWatching* devices, QWidget* parent = nullptr);

  // Placed above the "Add Channel" button while the grid is shown; hidden in the empty state.
  void setTabPicker(QWidget* picker);

  MatrixGridView* grid() const;
  // The context menu of a channel's row header ("Delete Channel", disabled for network channels).
  QMenu* makeRowMenu(int row, QWidget* parent);
  const QSet<QString>& collapsedDevices() const { return collapsedDevices_; }

  static std::vector<ChannelMatrixColumn> columns(const std::vector<DeviceInput>& inputs,
                                                  const QSet<QString>& collapsed);

 private:
  void rebuild();
  std::vector<DeviceInput> allInputs() const;
  void addChannel();
  void toggleRoute(QUuid channelID, const ChannelMatrixColumn& column);
  void toggleCollapsed(const QString& identifier);

  DataController& data_;
  AudioDeviceWatching* devices_;
  QSet<QString> collapsedDevices_;
  MatrixGridPage* page_;
};

}  // namespace quorvel
