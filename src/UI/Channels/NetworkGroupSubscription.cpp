/*
 * Asks a machine for the groups it shares, checks the typed passwords with it and writes the
 * chosen group into the configuration as local channels. start() fills the state from an edited
 * group and then listens for discovered machines; choosing a machine leads to discoverGroups(),
 * whose answer comes back through finishDiscovery(). Password edits restart a timer that ends in
 * validatePasswords(), and confirm() does the writing. Answers come through callbacks, so lookups
 * and checks each carry a generation number that is compared before an answer is used.
 */
#include "UI/Channels/NetworkGroupSubscription.h"

#include "Data/DataController.h"
#include "Model/ColorHex.h"
#include "Model/NetworkHostValidation.h"
#include "Model/PublisherResolver.h"
#include "UI/Channels/DiscoveredServicesSource.h"

#include <QSet>

namespace quorvel {

namespace {

QString groupHostMessage(const QString& host) {
  return QStringLiteral("\u201C%1\u201D is not a valid host name or IP address.").arg(host);
}

}  // namespace

NetworkGroupSubscription::NetworkGroupSubscription(std::optional<CommunicationGroup> existingGroup,
                                                   DataController* data, DiscoveredServicesSource* discovery,
                                                   SharingLookup* lookup, QObject* parent)
    : QObject(parent), existingGroup_(std::move(existingGroup)), data_(data), discovery_(discovery), lookup_(lookup) {
  // Starting a running single-shot timer again puts its end off, so a burst of edits gives one
  // check: with the 500 ms delay, edits at 0, 200 and 400 ms lead to one at about 900 ms.
  validationTimer_.setSingleShot(true);
  validationTimer_.setInterval(kValidationDelay);
  connect(&validationTimer_, &QTimer::timeout, this, &NetworkGroupSubscription::validatePasswords);
}

void NetworkGroupSubscription::start() {
  // Comes before the services are read, because servicesArrived() below needs the pending group
  // and the machine set here. A discovered machine is first looked up while availableServices_ is
  // still empty, so it may have to be asked again.
  if (existingGroup_) prefill(*existingGroup_);
  if (discovery_) {
    availableServices_ = discovery_->services();
    connect(discovery_, &DiscoveredServicesSource::servicesChanged, this, [this] {
      availableServices_ = discovery_->services();
      servicesArrived();
      emit changed();
    });
    servicesArrived();
  }
  emit changed();
}

// A group is pending only from prefill() to the first successful discovery, so a new subscription
// starts no lookup from here. While one is pending, a lookup of a discovered machine that failed
// is tried again at the next change of the services.
void NetworkGroupSubscription::servicesArrived() {
  followRenamedMachine();
  // An edited subscription's machine may be listed only after its first discovery ran and
  // found nothing: ask again once it shows up, so the subscribed group is selected.
  if (!pendingGroupID_ || isLoading_ || !availableGroups_.isEmpty()) return;
  if (selectedServiceID_.isEmpty() || selectedServiceID_ == QLatin1String(kManual)) return;
  if (chosenService()) discoverGroups();
}

// Restores the sheet from a single member, since memberChannels() gives the members of a group the
// same connection, passwords and group ID. If no member exists any more, or the first one found is
// not a network channel, the sheet stays unfilled.
void NetworkGroupSubscription::prefill(const CommunicationGroup& group) {
  if (!data_) return;
  std::optional<CommunicationChannel> first;
  for (const auto& id : group.channels) {
    if ((first = data_->configuration().channel(id))) break;
  }
  if (!first) return;
  const auto* source = std::get_if<NetworkChannelSource>(&first->source);
  if (!source) return;
  machinePassword_ = source->machinePassword;
  groupPassword_ = source->groupPassword;
  // Has to be set before a machine is selected below: machineChanged() spares the group selection
  // while it is set, and finishDiscovery() turns it into the selection.
  if (!source->groupID.isEmpty()) pendingGroupID_ = source->groupID;
  if (source->connection) {
    if (const auto* manual = std::get_if<NetworkChannelSource::ManualConnection>(&*source->connection)) {
      manualHost_ = manual->host;
      manualPort_ = manual->port;
      setSelectedServiceID(QString::fromLatin1(kManual));
      // The stored address is known: ask it at once, so the subscribed group and the checks
      // of the stored passwords show without a press of "Connect".
      if (!manualHost_.isEmpty()) discoverGroups();
    } else {
      // std::get throws if the variant holds another alternative, so a new kind of connection
      // needs a branch of its own before this one.
      selectService(std::get<NetworkChannelSource::BonjourConnection>(*source->connection).machineID,
                    source->machineID, source->machineName);
    }
  }
}

void NetworkGroupSubscription::followRenamedMachine() {
  // The chosen machine listed under another name (a name collision renamed it): the picker
  // shows it under that name, and what was loaded for it stays.
  if (selectedServiceID_.isEmpty() || selectedServiceID_ == QLatin1String(kManual)) return;
  const auto service = chosenService();
  if (!service || service->id() == selectedServiceID_) return;
  // Assigned directly and not through selectService(), which would clear the loaded groups and
  // start a new discovery.
  selectedServiceID_ = service->id();
  emit changed();
}

void NetworkGroupSubscription::setHideMachinePassword(bool hide) { hideMachinePassword_ = hide; }
void NetworkGroupSubscription::setHideGroupPassword(bool hide) { hideGroupPassword_ = hide; }

bool NetworkGroupSubscription::hasConnectionTarget() const {
  if (selectedServiceID_ == QLatin1String(kManual)) return !manualHost_.isEmpty();
  return !selectedServiceID_.isEmpty();
}

std::optional<SharedGroupInfo> NetworkGroupSubscription::selectedGroup() const {
  for (const auto& group : availableGroups_) {
    if (group.id == selectedGroupID_) return group;
  }
  return std::nullopt;
}

bool NetworkGroupSubscription::canSubscribe() const {
  const auto group = selectedGroup();
  if (!group) return false;
  // An empty optional differs from true just as false does, so a password still waiting for its
  // check blocks like a rejected one.
  if (machineRequiresPassword_ && machinePasswordValid_ != true) return false;
  if (group->requiresPassword && groupPasswordValid_ != true) return false;
  return true;
}

std::optional<QString> NetworkGroupSubscription::manualHostProblem() const {
  if (selectedServiceID_ != QLatin1String(kManual) || manualHost_.isEmpty()) return std::nullopt;
  if (isAcceptableNetworkHost(manualHost_)) return std::nullopt;
  return groupHostMessage(manualHost_);
}

QList<SharedChannelInfo> NetworkGroupSubscription::selectedGroupChannels() const {
  QList<SharedChannelInfo> channels;
  const auto group = selectedGroup();
  if (!group) return channels;
  for (const auto& channel : availableChannels_) {
    if (group->channelIDs.contains(channel.id)) channels.append(channel);
  }
  return channels;
}

// Resolves by the last known machine ID and name as well as the selected ID, so the service found
// can have another ID than the selected one; followRenamedMachine() depends on that.
std::optional<DiscoveredService> NetworkGroupSubscription::chosenService() const {
  if (selectedServiceID_ == QLatin1String(kManual)) return std::nullopt;
  return PublisherResolver{selectedServiceID_, machineID_, machineName_}.resolve(availableServices_);
}

void NetworkGroupSubscription::setSelectedServiceID(const QString& id) { selectService(id, {}, {}); }

// Choosing the selected machine again keeps its groups. For another one the identity is stored
// before machineChanged(), since the discovery started there resolves the machine by it; a choice
// made by the user passes empty strings, which drops the former machine's identity.
void NetworkGroupSubscription::selectService(const QString& id, const QString& machineID, const QString& machineName) {
  if (id == selectedServiceID_) return;
  selectedServiceID_ = id;
  machineID_ = machineID;
  machineName_ = machineName;
  machineChanged();
  followRenamedMachine();
  emit changed();
}

void NetworkGroupSubscription::machineChanged() {
  availableGroups_.clear();
  availableChannels_.clear();
  if (!pendingGroupID_) selectedGroupID_.clear();
  if (!selectedServiceID_.isEmpty() && selectedServiceID_ != QLatin1String(kManual)) discoverGroups();
}

void NetworkGroupSubscription::setManualHost(const QString& host) {
  if (host == manualHost_) return;
  manualHost_ = host;
  emit changed();
}

void NetworkGroupSubscription::setManualPort(std::uint16_t port) {
  if (port == manualPort_) return;
  manualPort_ = port;
  emit changed();
}

void NetworkGroupSubscription::setSelectedGroupID(const QString& id) {
  if (id == selectedGroupID_) return;
  selectedGroupID_ = id;
  emit changed();
}

void NetworkGroupSubscription::setMachinePassword(const QString& password) {
  // An equal text returns before the verdict is reset, so writing the same password again costs
  // neither the verdict nor a new check. A changed one leaves the verdict open until its check is
  // back.
  if (password == machinePassword_) return;
  machinePassword_ = password;
  machinePasswordValid_.reset();
  schedulePasswordValidation();
  emit changed();
}

void NetworkGroupSubscription::setGroupPassword(const QString& password) {
  if (password == groupPassword_) return;
  groupPassword_ = password;
  groupPasswordValid_.reset();
  schedulePasswordValidation();
  emit changed();
}

// Each call raises the generation first, even when it then finds nothing to ask, so an answer
// still under way from an earlier call no longer matches and is dropped in finishDiscovery().
void NetworkGroupSubscription::discoverGroups() {
  const std::uint64_t generation = ++discoveryGeneration_;
  isLoading_ = true;
  errorMessage_.reset();
  QPointer<NetworkGroupSubscription> self(this);
  auto done = [self, generation](tl::expected<SharingDiscoveryAnswer, QString> answer) {
    if (self) self->finishDiscovery(generation, answer);
  };
  if (selectedServiceID_ != QLatin1String(kManual)) {
    const auto service = chosenService();
    if (!service || !lookup_) {
      // Sets no error message: an edited group's machine may simply not be listed yet, and
      // servicesArrived() asks again when it shows up.
      availableGroups_.clear();
      availableChannels_.clear();
      isLoading_ = false;
      emit changed();
      return;
    }
    emit changed();
    lookup_->getAvailableChannels(*service, done);
    return;
  }
  if (const auto problem = manualHostProblem(); problem || manualHost_.isEmpty() || !lookup_) {
    // Never dial a host that is no host name or address; what was typed stays.
    finishDiscovery(generation, tl::make_unexpected(problem.value_or(QStringLiteral("No host to connect to"))));
    return;
  }
  emit changed();
  lookup_->getAvailableChannels(manualHost_, manualPort_, done);
}

void NetworkGroupSubscription::finishDiscovery(std::uint64_t generation,
                                               const tl::expected<SharingDiscoveryAnswer, QString>& answer) {
  // Only the newest discovery decides: an older one may be for another machine.
  if (generation != discoveryGeneration_) return;
  if (answer) {
    machineRequiresPassword_ = answer->machineRequiresPassword;
    availableChannels_ = answer->channels;
    availableGroups_ = answer->groups;
    machineID_ = answer->machineID;
    machineName_ = answer->machineName;
    // Used once, so a later "Connect" does not bring the stored group back over a newer choice.
    // The stored passwords are checked only now, because the check needs the selected group and
    // whether the machine asks for a password.
    if (pendingGroupID_) {
      selectedGroupID_ = *pendingGroupID_;
      pendingGroupID_.reset();
      if (!machinePassword_.isEmpty() || !groupPassword_.isEmpty()) schedulePasswordValidation();
    } else if (availableGroups_.size() == 1) {
      selectedGroupID_ = availableGroups_.first().id;
    }
  } else {
    errorMessage_ = QStringLiteral("Failed to discover groups: ") + answer.error();
    availableGroups_.clear();
    availableChannels_.clear();
  }
  isLoading_ = false;
  emit changed();
}

void NetworkGroupSubscription::schedulePasswordValidation() { validationTimer_.start(); }

// Without a dialable endpoint this gives nothing, and validatePasswords() then leaves the verdicts
// as they are. The port is cast only after the check has accepted it.
std::optional<NetworkGroupSubscription::Endpoint> NetworkGroupSubscription::validationEndpoint() const {
  if (selectedServiceID_ == QLatin1String(kManual)) {
    if (!isDialableNetworkEndpoint(manualHost_, manualPort_)) return std::nullopt;
    return Endpoint{manualHost_, manualPort_};
  }
  const auto service = chosenService();
  if (!service || !service->hostName || !isDialableNetworkEndpoint(*service->hostName, service->port)) {
    return std::nullopt;
  }
  return Endpoint{*service->hostName, static_cast<std::uint16_t>(service->port)};
}

// Checks the machine password first, because the group check sends it along. Both steps share one
// generation, so once a newer run has begun, callbacks of an older one return without storing a
// verdict.
void NetworkGroupSubscription::validatePasswords() {
  const auto endpoint = validationEndpoint();
  if (!endpoint || !lookup_) return;
  const std::uint64_t generation = ++validationGeneration_;
  if (machineRequiresPassword_ && !machinePassword_.isEmpty()) {
    QPointer<NetworkGroupSubscription> self(this);
    const Endpoint target = *endpoint;
    lookup_->validateMachinePassword(target.host, target.port, machinePassword_,
                                     [self, generation, target](tl::expected<bool, QString> valid) {
                                       if (!self || generation != self->validationGeneration_) return;
                                       // A check that failed to run is recorded as false, like a
                                       // rejected password.
                                       self->machinePasswordValid_ = valid ? *valid : false;
                                       if (valid && *valid) self->hideMachinePassword_ = true;
                                       emit self->changed();
                                       self->validateGroupStep(generation, target);
                                     });
    return;
  }
  validateGroupStep(generation, *endpoint);
}

void NetworkGroupSubscription::validateGroupStep(std::uint64_t generation, Endpoint endpoint) {
  const auto group = selectedGroup();
  if (!group || !group->requiresPassword || groupPassword_.isEmpty()) return;
  if (machineRequiresPassword_ && machinePasswordValid_ != true) {
    // Without an accepted machine password the group is marked invalid unasked. This also covers a
    // required machine password left empty, for which no machine check ran.
    groupPasswordValid_ = false;
    emit changed();
    return;
  }
  QPointer<NetworkGroupSubscription> self(this);
  lookup_->validateGroupPassword(endpoint.host, endpoint.port, machinePassword_, group->id, groupPassword_,
                                 [self, generation](tl::expected<bool, QString> valid) {
                                   if (!self || generation != self->validationGeneration_) return;
                                   self->groupPasswordValid_ = valid ? *valid : false;
                                   if (valid && *valid) self->hideGroupPassword_ = true;
                                   emit self->changed();
                                 });
}

// Makes one local channel per distinct remote ID and appends its new ID to ids in the same order.
// With group IDs a, b, a and only a listed by the machine, it gives two channels: a with its
// listed name, and b with its ID as the name and no locale set.
QList<CommunicationItem> NetworkGroupSubscription::memberChannels(QList<QUuid>& ids) const {
  QList<CommunicationItem> items;
  const auto group = selectedGroup();
  if (!group) return items;
  std::optional<NetworkChannelSource::Connection> connection;
  if (selectedServiceID_ == QLatin1String(kManual)) {
    connection = NetworkChannelSource::ManualConnection{manualHost_, manualPort_};
  } else {
    connection = NetworkChannelSource::BonjourConnection{selectedServiceID_};
  }
  QSet<QString> seen;
  for (const auto& channelID : group->channelIDs) {
    // Another machine's list: a channel named twice is subscribed to once.
    if (seen.contains(channelID)) continue;
    seen.insert(channelID);
    std::optional<SharedChannelInfo> found;
    for (const auto& channel : availableChannels_) {
      if (channel.id == channelID) {
        found = channel;
        break;
      }
    }
    CommunicationChannel channel(QUuid::createUuid());
    NetworkChannelSource source(connection);
    // Members show their machine, and a renamed machine is still found by its ID.
    source.machineID = machineID_;
    source.machineName = machineName_;
    source.machinePassword = machinePassword_;
    source.channelID = channelID;
    source.channelName = found ? found->name : channelID;
    source.groupID = group->id;
    source.groupPassword = groupPassword_;
    channel.name = source.channelName;
    channel.source = source;
    if (found) channel.speechLocale = LocaleIdentifier::wellFormed(found->languageCode);
    ids.append(channel.id);
    items.append(CommunicationItem(channel));
  }
  return items;
}

// The password verdicts are not looked at here; the view enables its button by canSubscribe().
// Without a selected group or a data controller both paths return false before they change
// anything.
bool NetworkGroupSubscription::confirm() { return existingGroup_ ? replaceExistingGroup() : subscribeToGroup(); }

bool NetworkGroupSubscription::subscribeToGroup() {
  const auto remote = selectedGroup();
  if (!remote || !data_) return false;
  QList<QUuid> ids;
  const auto members = memberChannels(ids);
  CommunicationGroup group(QUuid::createUuid());
  group.name = remote->name;
  group.color = ColorHex::parse(remote->colorHex);
  group.channels = ids;
  // The channels first, so that the group's members name existing channels when it is added.
  data_->modifyConfiguration([&members](SessionConfiguration& configuration) {
    auto items = configuration.channels();
    items.append(members);
    configuration.setChannels(items);
  });
  data_->modifyConfiguration([&group](SessionConfiguration& configuration) {
    auto items = configuration.channels();
    items.append(CommunicationItem(group));
    configuration.setChannels(items);
  });
  return true;
}

bool NetworkGroupSubscription::replaceExistingGroup() {
  if (!existingGroup_ || !selectedGroup() || !data_) return false;
  const CommunicationGroup existing = *existingGroup_;
  // Looked up now: members the publisher added while the sheet was open go too.
  data_->modifyConfiguration([&existing](SessionConfiguration& configuration) { configuration.removeGroup(existing.id); });
  QList<QUuid> ids;
  const auto members = memberChannels(ids);
  // The group keeps its ID and the other values it had when the sheet was made, such as its name.
  // The members are new channels with new IDs, and the group moves to the end of the list.
  CommunicationGroup updated = existing;
  updated.channels = ids;
  data_->modifyConfiguration([&members](SessionConfiguration& configuration) {
    auto items = configuration.channels();
    items.append(members);
    configuration.setChannels(items);
  });
  data_->modifyConfiguration([&updated](SessionConfiguration& configuration) {
    auto items = configuration.channels();
    items.append(CommunicationItem(updated));
    configuration.setChannels(items);
  });
  return true;
}

}  // namespace quorvel

#include "moc_NetworkGroupSubscription.cpp"
