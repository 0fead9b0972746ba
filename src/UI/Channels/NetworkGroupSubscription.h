#pragma once

#include "Model/CommunicationGroup.h"
#include "Model/CommunicationItem.h"
#include "Model/DiscoveredService.h"
#include "UI/Channels/SharingLookup.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <optional>

namespace quorvel {

class DataController;
class DiscoveredServicesSource;

// The state and the work behind the network group sheet: the discovered machines, the groups
// and channels the chosen machine shares, live checks of the machine and group passwords, and
// the write that turns the remote group into a local group of network channels (or replaces
// the channels of an edited one). Main thread; every change is announced by changed().
class NetworkGroupSubscription : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kManual = "__manual__";
  static constexpr std::chrono::milliseconds kValidationDelay{500};

  NetworkGroupSubscription(std::optional<CommunicationGroup> existingGroup, DataController* data,
                           DiscoveredServicesSource* discovery, SharingLookup* lookup, QObject* parent = nullptr);

  // What the sheet does when it is shown: fill from the edited group, then follow discovery.
  void start();

  const std::optional<CommunicationGroup>& existingGroup() const { return existingGroup_; }
  const QList<DiscoveredService>& availableServices() const { return availableServices_; }
  const QString& selectedServiceID() const { return selectedServiceID_; }
  const QList<SharedGroupInfo>& availableGroups() const { return availableGroups_; }
  const QList<SharedChannelInfo>& availableChannels() const { return availableChannels_; }
  const QString& selectedGroupID() const { return selectedGroupID_; }
  const QString& machinePassword() const { return machinePassword_; }
  const QString& groupPassword() const { return groupPassword_; }
  bool machineRequiresPassword() const { return machineRequiresPassword_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  std::optional<bool> machinePasswordValid() const { return machinePasswordValid_; }
  std::optional<bool> groupPasswordValid() const { return groupPasswordValid_; }
  const QString& manualHost() const { return manualHost_; }
  std::uint16_t manualPort() const { return manualPort_; }
  const std::optional<QString>& pendingGroupID() const { return pendingGroupID_; }
  // A password check that passed asks for its field to be masked again.
  bool hideMachinePassword() const { return hideMachinePassword_; }
  bool hideGroupPassword() const { return hideGroupPassword_; }
  void setHideMachinePassword(bool hide);
  void setHideGroupPassword(bool hide);

  bool hasConnectionTarget() const;
  std::optional<SharedGroupInfo> selectedGroup() const;
  bool canSubscribe() const;
  // The typed host when it is not a host name or address.
  std::optional<QString> manualHostProblem() const;
  // Member channels of the selected group that the machine listed, in the machine's order.
  QList<SharedChannelInfo> selectedGroupChannels() const;

  void setSelectedServiceID(const QString& id);
  void setManualHost(const QString& host);
  void setManualPort(std::uint16_t port);
  void setSelectedGroupID(const QString& id);
  void setMachinePassword(const QString& password);
  void setGroupPassword(const QString& password);
  // "Connect": asks the chosen machine for its groups.
  void discoverGroups();
  // "Create" / "Done": writes the subscription; true when it was written (the sheet closes).
  bool confirm();

 signals:
  void changed();

 private:
  struct Endpoint {
    QString host;
    std::uint16_t port = 0;
  };

  void prefill(const CommunicationGroup& group);
  void servicesArrived();
  // Chooses a machine; `machineID` and `machineName` are what it last answered, if known.
  void selectService(const QString& id, const QString& machineID, const QString& machineName);
  void followRenamedMachine();
  void machineChanged();
  void finishDiscovery(std::uint64_t generation, const tl::expected<SharingDiscoveryAnswer, QString>& answer);
  void schedulePasswordValidation();
  void validatePasswords();
  void validateGroupStep(std::uint64_t generation, Endpoint endpoint);
  std::optional<Endpoint> validationEndpoint() const;
  std::optional<DiscoveredService> chosenService() const;
  QList<CommunicationItem> memberChannels(QList<QUuid>& ids) const;
  bool subscribeToGroup();
  bool replaceExistingGroup();

  std::optional<CommunicationGroup> existingGroup_;
  QPointer<DataController> data_;
  QPointer<DiscoveredServicesSource> discovery_;
  SharingLookup* lookup_;

  QList<DiscoveredService> availableServices_;
  QString selectedServiceID_;
  QList<SharedGroupInfo> availableGroups_;
  QList<SharedChannelInfo> availableChannels_;
  QString machineID_;    // of the machine that answered the discovery (or, editing, last did)
  QString machineName_;
  QString selectedGroupID_;
  QString machinePassword_;
  QString groupPassword_;
  bool machineRequiresPassword_ = false;
  bool isLoading_ = false;
  std::optional<QString> errorMessage_;
  bool hideMachinePassword_ = true;
  bool hideGroupPassword_ = true;
  std::optional<bool> machinePasswordValid_;
  std::optional<bool> groupPasswordValid_;
  QString manualHost_;
  std::uint16_t manualPort_ = 25000;
  std::optional<QString> pendingGroupID_;
  QTimer validationTimer_;
  std::uint64_t discoveryGeneration_ = 0;
  std::uint64_t validationGeneration_ = 0;
};

}  // namespace quorvel
