#pragma once

#include "Data/UnavailableDeviceChannel.h"
#include "UI/Shell/ShellComponents.h"

#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <vector>

namespace quorvel {

class AudioDeviceWatching;
class DataController;

// "Reconnect Audio Devices": one row per missing input device, naming the channels that use
// it, where the user may pick a present device instead. "Apply" writes the choices into the
// active configuration; "Skip All" changes nothing. Device and channel names are shown as
// plain text. Main thread only.
class UnavailableDevicesAlert : public QDialog {
  Q_OBJECT

 public:
  // One row: the missing device and its channels, sorted by name.
  struct ChannelGroup {
    QString deviceIdentifier;
    QString deviceName;
    QList<UnavailableDeviceChannel> channels;
  };

  UnavailableDevicesAlert(QList<UnavailableDeviceChannel> unavailableChannels, DataController& dataController,
                          AudioDeviceWatching* devices, QWidget* parent = nullptr);

  // The sheet factory a main window presents with the data controller's list of the moment.
  static ShellComponents::SheetFactory factory(AudioDeviceWatching* devices);

  // Rows by device name; a device's channels by name.
  static QList<ChannelGroup> channelGroups(const QList<UnavailableDeviceChannel>& channels);
  // "Quorvel Channels: A, B" (an unnamed channel reads "Channel").
  static QString channelsLine(const ChannelGroup& group);

  const QHash<QString, AudioDeviceDescriptor>& updatedDeviceMappings() const { return mappings_; }
  QList<QComboBox*> pickers() const { return pickers_; }
  QPushButton* applyButton() const { return apply_; }
  QPushButton* skipAllButton() const { return skipAll_; }

  // Every local channel on a mapped missing device gets the replacement (one write each).
  void applyDeviceMappings();

 private:
  void fillPickers();
  void pickerChanged(int row);

  QList<ChannelGroup> groups_;
  DataController& dataController_;
  QPointer<AudioDeviceWatching> devices_;
  QHash<QString, AudioDeviceDescriptor> mappings_;
  QList<QComboBox*> pickers_;
  QPushButton* apply_ = nullptr;
  QPushButton* skipAll_ = nullptr;
  bool filling_ = false;
};

}  // namespace quorvel
