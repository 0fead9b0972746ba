#pragma once

#include "Model/CommunicationChannel.h"
#include "UI/Channels/ChannelViewsServices.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace quorvel {

class DataController;
class LocalAudioSourceOptionsView;
class NetworkChannelSourceOptionsView;

// A device change the "Update Other Channels?" question asks about.
struct PendingBulkDeviceUpdate {
  AudioDeviceDescriptor newDevice;
  QString oldDeviceIdentifier;
  QList<CommunicationChannel> affectedChannels;
  friend bool operator==(const PendingBulkDeviceUpdate&, const PendingBulkDeviceUpdate&) = default;
};

// Where a channel's audio comes from: no input, a local device, a discovered machine or a
// manual connection; below it the options of the chosen kind. Remembers the last chosen
// device and offers to move the other channels of a device the channel leaves.
class AudioSourceOptionsView : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kLastSelectedDeviceKey = "last-selected-audio-device";

  AudioSourceOptionsView(Binding<CommunicationChannel> channel, DataController* data, ChannelViewsServices services,
                         QWidget* parent = nullptr);

  // Re-reads the channel, the devices and the discovered machines.
  void refresh();

  // The entries of the "Source" picker as they stand, and choosing one of them.
  QComboBox* sourcePicker() const { return picker_; }
  const QList<ChannelSource>& entryValues() const { return values_; }
  // By value: storing the choice refreshes the entries it may have come from.
  void applySourceSelection(ChannelSource value);

  const std::optional<PendingBulkDeviceUpdate>& pendingBulkUpdate() const { return pending_; }
  QMessageBox* bulkUpdateDialog() const { return dialog_; }
  static QString bulkUpdateMessage(const QList<CommunicationChannel>& affected);
  void applyBulkDeviceUpdate();
  void dismissBulkUpdate();

  LocalAudioSourceOptionsView* localOptions() const { return local_; }
  NetworkChannelSourceOptionsView* networkOptions() const { return network_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<QString> lastSelectedDeviceID() const;
  std::vector<AudioDeviceDescriptor> devices() const;
  QList<DiscoveredService> services() const;
  void selectRememberedDeviceIfNeeded();
  void offerBulkDeviceUpdate(const AudioDeviceDescriptor& newDevice, const QString& oldDeviceIdentifier);
  void updateOptions();

  Binding<CommunicationChannel> channel_;
  QPointer<DataController> data_;
  ChannelViewsServices services_;
  std::optional<QUuid> shownChannelID_;
  bool appeared_ = false;
  QList<ChannelSource> values_;
  std::optional<PendingBulkDeviceUpdate> pending_;
  QPointer<QMessageBox> dialog_;
  QComboBox* picker_;
  LocalAudioSourceOptionsView* local_ = nullptr;
  NetworkChannelSourceOptionsView* network_ = nullptr;
};

}  // namespace quorvel
