#pragma once

#include "Model/NetworkChannelSource.h"
#include "NetworkBroadcast/SharedChannelInfo.h"
#include "UI/Channels/SharingLookup.h"
#include "UI/Helpers/Binding.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace quorvel {

class DataController;
class DiscoveredServicesSource;
class ElidedLabel;
class SensitiveTextField;

// Completes a network source: host and port of a manual connection, the remote channel (from
// the machine's list), and the machine and channel passwords, checked when the section comes
// on screen (once the machine has said which it requires) and 0.5 s after the last edit; a
// mark changes only with the answer of a check, or when another machine is chosen. Keeps the source's machine and channel names in step with what the machine reports.
// A line under the channel says while the list is being refreshed, why a refresh failed, or
// that the machine shares no channels.
class NetworkChannelSourceOptionsView : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kValidationDelay{500};

  NetworkChannelSourceOptionsView(Binding<NetworkChannelSource> source, DataController* data,
                                  DiscoveredServicesSource* discovery, SharingLookup* lookup,
                                  QWidget* parent = nullptr);

  // Re-reads the source and the settings; reacts to changed connection and channel.
  void refresh();

  bool isRefreshingChannels() const { return refreshing_; }
  const QList<SharedChannelInfo>& availableChannels() const { return availableChannels_; }
  bool machineRequiresPassword() const { return machineRequiresPassword_; }
  std::optional<bool> machinePasswordValid() const { return machinePasswordValid_; }
  std::optional<bool> channelPasswordValid() const { return channelPasswordValid_; }

  QLabel* disabledLabel() const { return disabled_; }
  QLineEdit* hostField() const { return host_; }
  QLineEdit* portField() const { return port_; }
  QLabel* hostError() const { return hostError_; }
  QWidget* machinePasswordRow() const { return machinePasswordRow_; }
  SensitiveTextField* machinePasswordField() const { return machinePassword_; }
  QLabel* machinePasswordMark() const { return machineMark_; }
  QLabel* noChannelsLabel() const { return noChannels_; }
  ElidedLabel* channelListStatus() const { return channelStatus_; }
  QComboBox* channelPicker() const { return channelPicker_; }
  QWidget* channelPasswordRow() const { return channelPasswordRow_; }
  SensitiveTextField* channelPasswordField() const { return channelPassword_; }
  QLabel* channelPasswordMark() const { return channelMark_; }
  QWidget* languageRow() const { return languageRow_; }
  QLabel* languageValue() const { return language_; }
  QWidget* machineGroup() const { return machineGroup_; }
  QWidget* channelGroup() const { return channelGroup_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Endpoint {
    QString host;
    std::uint16_t port = 0;
  };

  bool networkEnabled() const;
  void appear();
  void refreshChannels();
  void finishRefresh(std::uint64_t generation, const tl::expected<SharingDiscoveryAnswer, QString>& answer,
                     bool discovered);
  void applyDiscoveryResponse(const SharingDiscoveryAnswer& answer);
  void syncChannelName(const QString& channelID);
  void schedulePasswordValidation();
  void validatePasswords();
  void validateChannelStep(std::uint64_t generation, Endpoint endpoint);
  std::optional<Endpoint> endpoint() const;
  std::optional<SharedChannelInfo> selectedChannel() const;
  QList<DiscoveredService> services() const;
  void write(const std::function<void(NetworkChannelSource&)>& change);
  void updateRows();
  void updateChannelStatus();

  Binding<NetworkChannelSource> source_;
  QPointer<DataController> data_;
  QPointer<DiscoveredServicesSource> discovery_;
  SharingLookup* lookup_;

  bool refreshing_ = false;
  // The newest refresh's outcome: the machine's answer, or why there is none (empty when there
  // is nothing to tell, such as no connection yet).
  bool answered_ = false;
  QString refreshFailure_;
  QList<SharedChannelInfo> availableChannels_;
  bool machineRequiresPassword_ = false;
  std::optional<bool> machinePasswordValid_;
  std::optional<bool> channelPasswordValid_;
  QTimer validationTimer_;
  std::uint64_t refreshGeneration_ = 0;
  std::uint64_t validationGeneration_ = 0;
  bool appeared_ = false;
  // The section came on screen, or shows another machine: the passwords are checked as soon as
  // the newest refresh has finished.
  bool checkAfterRefresh_ = false;
  bool wasEnabled_ = false;
  std::optional<std::optional<NetworkChannelSource::Connection>> lastConnection_;
  std::optional<QString> lastChannelID_;
  QStringList channelValues_;

  QLabel* disabled_;
  QWidget* content_;
  QWidget* machineGroup_;
  QWidget* hostRow_;
  QLineEdit* host_;
  QWidget* portRow_;
  QLineEdit* port_;
  QLabel* hostError_;
  QWidget* machinePasswordRow_;
  SensitiveTextField* machinePassword_;
  QLabel* machineMark_;
  QWidget* channelGroup_;
  QWidget* channelRow_;
  QLabel* noChannels_;
  ElidedLabel* channelStatus_;
  QComboBox* channelPicker_;
  QWidget* channelPasswordRow_;
  SensitiveTextField* channelPassword_;
  QLabel* channelMark_;
  QWidget* languageRow_;
  QLabel* language_;
};

}  // namespace quorvel
