/*
 * Builds a form row that turns a channel's possible audio sources into picker entries, and writes
 * the chosen one back through the channel binding. refresh() is the centre: it rebuilds the entry
 * list and a parallel list of complete source values, so that a picked index leads straight to the
 * value to store. Device, discovery and network settings signals all lead back to it. Storing a
 * choice may also remember the device and, when one device replaces another, ask whether other
 * channels on the old device should follow. That question is answered asynchronously, so its data
 * waits in pending_ until the dialog finishes or the update is applied or dismissed.
 */
#include "UI/Channels/AudioSourceOptionsView.h"

#include "Data/AudioDeviceWatching.h"
#include "Data/DataController.h"
#include "UI/Channels/DiscoveredServicesSource.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Channels/LocalAudioSourceOptionsView.h"
#include "UI/Channels/NetworkChannelSourceOptionsView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Only seeds a newly picked manual connection; one that already exists keeps its own port.
constexpr std::uint16_t kDefaultSharingPort = 25000;

// The result points into the given variant and is null for another kind of source. Callers must
// keep the variant alive while they use it, which is why they copy the source into a local
// variable first.
const LocalAudioSource* localOf(const ChannelSource& source) { return std::get_if<LocalAudioSource>(&source); }
const NetworkChannelSource* networkOf(const ChannelSource& source) {
  return std::get_if<NetworkChannelSource>(&source);
}

}  // namespace

// The child views get bindings narrowed to one kind of source, so they never handle the whole
// channel. The first refresh() comes last because it needs the picker and both option views.
AudioSourceOptionsView::AudioSourceOptionsView(Binding<CommunicationChannel> channel, DataController* data,
                                               ChannelViewsServices services, QWidget* parent)
    : QWidget(parent), channel_(std::move(channel)), data_(data), services_(std::move(services)) {
  setObjectName(QStringLiteral("sourceOptions"));
  // lastSelectedDeviceID() and applySourceSelection() dereference the settings without a check, so
  // a default store fills the gap here.
  if (!services_.settings) services_.settings = std::make_shared<QSettings>();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  auto* label = FormStyle::plainLabel(QStringLiteral("Source"));
  picker_ = new QComboBox;
  picker_->setObjectName(QStringLiteral("sourcePicker"));
  label->setBuddy(picker_);
  row->addWidget(label);
  row->addWidget(picker_, 1);
  layout->addLayout(row);

  // Reads give a default source while the channel holds another kind.
  Binding<LocalAudioSource> localBinding(
      [this] {
        const auto source = channel_.get().source;
        const auto* local = localOf(source);
        return local ? *local : LocalAudioSource{};
      },
      [this](const LocalAudioSource& value) {
        auto channel = channel_.get();
        // An edit that arrives after the channel changed to another kind of source is dropped;
        // storing it would switch the kind back.
        if (!localOf(channel.source)) return;
        channel.source = value;
        channel_.set(channel);
      });
  local_ = new LocalAudioSourceOptionsView(localBinding);
  layout->addWidget(local_);

  Binding<NetworkChannelSource> networkBinding(
      [this] {
        const auto source = channel_.get().source;
        const auto* network = networkOf(source);
        return network ? *network : NetworkChannelSource{};
      },
      [this](const NetworkChannelSource& value) {
        auto channel = channel_.get();
        if (!networkOf(channel.source)) return;
        channel.source = value;
        // The remote channel's name only fills an empty name, so a name the user typed stays.
        if (channel.name.isEmpty() && !value.channelName.isEmpty()) channel.name = value.channelName;
        channel_.set(channel);
      });
  network_ = new NetworkChannelSourceOptionsView(networkBinding, data, services_.discovery, services_.lookup);
  layout->addWidget(network_);

  // activated fires on a user's choice only, so the selection refresh() makes in code does not
  // come back as a new choice.
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < values_.size()) applySourceSelection(values_[index]);
  });
  if (services_.devices) {
    connect(services_.devices, &AudioDeviceWatching::devicesChanged, this, &AudioSourceOptionsView::refresh);
  }
  if (services_.discovery) {
    connect(services_.discovery, &DiscoveredServicesSource::servicesChanged, this, &AudioSourceOptionsView::refresh);
  }
  // Whether sharing is enabled decides which network entries exist, so the list must be rebuilt
  // when that setting changes.
  if (data_) connect(data_, &DataController::networkSettingsChanged, this, &AudioSourceOptionsView::refresh);
  refresh();
}

std::vector<AudioDeviceDescriptor> AudioSourceOptionsView::devices() const {
  return services_.devices ? services_.devices->devices() : std::vector<AudioDeviceDescriptor>{};
}

QList<DiscoveredService> AudioSourceOptionsView::services() const {
  return services_.discovery ? services_.discovery->services() : QList<DiscoveredService>{};
}

// An absent key gives nullopt, which stays distinct from a stored empty string.
std::optional<QString> AudioSourceOptionsView::lastSelectedDeviceID() const {
  const QVariant value = services_.settings->value(QLatin1String(kLastSelectedDeviceKey));
  if (!value.isValid()) return std::nullopt;
  return value.toString();
}

// The remembered device is filled in on the first show, not in the constructor, so building the
// view does not change the channel. Later shows return early; a change of channel after that is
// caught by refresh() through shownChannelID_.
void AudioSourceOptionsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_) return;
  appeared_ = true;
  shownChannelID_ = channel_.get().id;
  selectRememberedDeviceIfNeeded();
  refresh();
}

// entries and values_ must grow in step, one append to each per row, because the picker's index is
// used directly as an index into values_.
void AudioSourceOptionsView::refresh() {
  CommunicationChannel channel = channel_.get();
  if (appeared_ && shownChannelID_ != channel.id) {
    // Another channel: fill its device, then show what it has now. (A channel that is gone
    // reads as a fresh one each time; the fill is dropped and nothing loops.)
    shownChannelID_ = channel.id;
    selectRememberedDeviceIfNeeded();
    channel = channel_.get();
  }
  const ChannelSource& current = channel.source;
  const auto* local = localOf(current);
  const auto* network = networkOf(current);
  const auto present = devices();
  const bool sharing = data_ && data_->networkSettings().enabled;
  QList<FormStyle::Entry> entries;
  values_.clear();

  // A local source without a device is itself the "No Input" value, so the entry compares equal to
  // it and is selected. With a device, the entry is a copy that loses device and channel but keeps
  // the other local options. A network source gets a plain default.
  ChannelSource noInput = LocalAudioSource{};
  if (local && !local->device) {
    noInput = current;
  } else if (local) {
    LocalAudioSource cleared = *local;
    cleared.device.reset();
    cleared.channel.reset();
    noInput = cleared;
  }
  entries.append({QStringLiteral("No Input"), QStringLiteral("cable.connector.slash"), false});
  values_.append(noInput);

  // A chosen device that is no longer present gets its own row holding the unchanged source. The
  // picker can then still show it, and picking it again alters nothing.
  if (local && local->device &&
      std::none_of(present.begin(), present.end(),
                   [&](const AudioDeviceDescriptor& device) { return device.identifier == local->device->identifier; })) {
    entries.append({local->device->name + QStringLiteral(" (Offline)"), QStringLiteral("cable.connector.slash"), true});
    values_.append(current);
  }
  // Each row holds the source as it would be after the pick. With device A chosen and A and B
  // present, row A holds the current source untouched, while row B holds a copy moved to B with
  // its channel refreshed, so the other options carry over. Coming from a network source there is
  // nothing to carry, and a new local source is made.
  for (const auto& device : present) {
    ChannelSource value;
    if (!local) {
      LocalAudioSource fresh;
      fresh.device = device;
      value = fresh;
    } else if (local->device && local->device->identifier == device.identifier) {
      value = current;
    } else {
      LocalAudioSource moved = *local;
      moved.device = device;
      moved.refreshChannel();
      value = moved;
    }
    entries.append({device.name, QStringLiteral("cable.connector"), false});
    values_.append(value);
  }
  const auto discovered = services();
  // The machine the source stands for, also under the name a collision gave it: picking it
  // again keeps the chosen channel and the passwords.
  const auto resolved = network ? network->discoveredService(discovered) : std::nullopt;
  if (network) {
    // These rows cover network sources that the list below would not show: no connection yet,
    // sharing turned off, or a Bonjour machine that is not discovered now. Each holds the current
    // source, so it stays selected. A manual connection with sharing on needs no row here, since
    // the "Manual Connection" entry below takes it.
    if (!network->connection) {
      entries.append({QStringLiteral("Select Machine"), QStringLiteral("network"), false});
      values_.append(current);
    } else if (!sharing) {
      // No machine is offered while sharing is off; the chosen one still shows, and why it is silent.
      const bool manual = std::holds_alternative<NetworkChannelSource::ManualConnection>(*network->connection);
      QString name = manual ? QStringLiteral("Manual Connection") : network->shownMachineName(discovered);
      if (name.isEmpty()) name = QStringLiteral("Machine");
      entries.append({name + QStringLiteral(" (Sharing Off)"), QStringLiteral("network.slash"), false});
      values_.append(current);
    } else if (std::holds_alternative<NetworkChannelSource::BonjourConnection>(*network->connection) && !resolved) {
      entries.append({network->machineName + QStringLiteral(" (Unavailable)"), QStringLiteral("network.slash"), false});
      values_.append(current);
    }
  }
  if (sharing) {
    for (const auto& service : discovered) {
      // The machine in use keeps the full current source; the others start from a new source that
      // carries only the service's id.
      ChannelSource value = (resolved && resolved->id() == service.id())
                                ? current
                                : ChannelSource(NetworkChannelSource(NetworkChannelSource::BonjourConnection{service.id()}));
      entries.append({service.machineName, QStringLiteral("network"), false});
      values_.append(value);
    }
    const bool manual = network && network->connection &&
                        std::holds_alternative<NetworkChannelSource::ManualConnection>(*network->connection);
    entries.append({QStringLiteral("Manual Connection"), QStringLiteral("network"), false});
    values_.append(manual ? current
                          : ChannelSource(NetworkChannelSource(
                                NetworkChannelSource::ManualConnection{QString(), kDefaultSharingPort})));
  }
  // The selection is found by comparing values, not names. With devices A and B present and B
  // chosen, values_ is No Input, A, B and the index is 2. indexOf gives -1 if nothing matches.
  FormStyle::setEntries(picker_, entries, static_cast<int>(values_.indexOf(current)));
  // A network source that belongs to a group cannot be changed here.
  picker_->setEnabled(!(network && !network->groupID.isEmpty()));
  updateOptions();
}

// Only the view that matches the source is refreshed; the other is hidden.
void AudioSourceOptionsView::updateOptions() {
  const auto source = channel_.get().source;
  local_->setVisible(localOf(source));
  network_->setVisible(networkOf(source));
  if (localOf(source)) local_->refresh();
  if (networkOf(source)) network_->refresh();
}

// The order matters: the old source is kept before the write, the new one is stored, and only then
// are other channels considered and the entries rebuilt.
void AudioSourceOptionsView::applySourceSelection(ChannelSource value) {
  CommunicationChannel channel = channel_.get();
  const ChannelSource previous = channel.source;
  channel.source = value;
  const auto* local = localOf(value);
  if (local && local->device) {
    const auto remembered = lastSelectedDeviceID();
    if (!remembered || *remembered != local->device->identifier) {
      services_.settings->setValue(QLatin1String(kLastSelectedDeviceKey), local->device->identifier);
    }
  } else if (local && !local->device && !local->channel) {
    // Choosing no input turns typing on. It also keeps the choice, because
    // selectRememberedDeviceIfNeeded() skips channels with typing enabled.
    channel.typingEnabled = true;
  }
  channel_.set(channel);
  const auto* before = localOf(previous);
  // Only a move from one device to a different one asks. Going from A to B does; going from A to
  // No Input, or from No Input to A, does not.
  if (local && local->device && before && before->device && before->device->identifier != local->device->identifier) {
    offerBulkDeviceUpdate(*local->device, before->device->identifier);
  }
  refresh();
}

// Fills only a local source that has neither a device nor typing enabled. If no device was
// remembered, or the remembered one is not present, the channel is left as it is and nothing is
// written.
void AudioSourceOptionsView::selectRememberedDeviceIfNeeded() {
  CommunicationChannel channel = channel_.get();
  const auto* local = localOf(channel.source);
  if (!local || local->device || channel.typingEnabled) return;
  const auto remembered = lastSelectedDeviceID();
  const auto present = devices();
  const auto found = std::find_if(present.begin(), present.end(), [&](const AudioDeviceDescriptor& device) {
    return remembered && device.identifier == *remembered;
  });
  if (found != present.end()) {
    LocalAudioSource source = *local;
    source.device = *found;
    source.refreshChannel();
    channel.source = source;
    channel_.set(channel);
  }
}

// One channel is named, with "Channel" standing in for an empty name; several are counted, so
// three give "3 other channels are using the same device." The caller never passes an empty list.
QString AudioSourceOptionsView::bulkUpdateMessage(const QList<CommunicationChannel>& affected) {
  if (affected.size() == 1) {
    const QString name = affected.first().name.isEmpty() ? QStringLiteral("Channel") : affected.first().name;
    return name + QStringLiteral(" is using the same device. Would you like to update it as well?");
  }
  return QString::number(affected.size()) +
         QStringLiteral(" other channels are using the same device. Would you like to update them as well?");
}

// Collects copies of the other channels still on the old device. Without a controller or without
// such channels no question is asked.
void AudioSourceOptionsView::offerBulkDeviceUpdate(const AudioDeviceDescriptor& newDevice,
                                                   const QString& oldDeviceIdentifier) {
  if (!data_) return;
  const QUuid ownID = channel_.get().id;
  QList<CommunicationChannel> affected;
  for (const auto& item : data_->configuration().channels()) {
    const auto* other = item.channel();
    if (!other || other->id == ownID) continue;
    const auto* local = localOf(other->source);
    if (local && local->device && local->device->identifier == oldDeviceIdentifier) affected.append(*other);
  }
  if (affected.isEmpty()) return;
  pending_ = PendingBulkDeviceUpdate{newDevice, oldDeviceIdentifier, affected};
  if (dialog_) dialog_->deleteLater();
  dialog_ = new QMessageBox(QMessageBox::Question, QStringLiteral("Update Other Channels?"),
                            bulkUpdateMessage(affected), QMessageBox::NoButton, this);
  // The message can contain a channel name, and plain text keeps markup in that name from being
  // rendered.
  dialog_->setTextFormat(Qt::PlainText);
  dialog_->setObjectName(QStringLiteral("bulkUpdateDialog"));
  auto* updateAll = dialog_->addButton(QStringLiteral("Update All"), QMessageBox::AcceptRole);
  auto* onlyThis = dialog_->addButton(QStringLiteral("Only This Channel"), QMessageBox::RejectRole);
  dialog_->setEscapeButton(onlyThis);
  QPointer<QMessageBox> dialog = dialog_;
  connect(dialog_, &QMessageBox::finished, this, [this, dialog, updateAll] {
    // Only the dialog now in dialog_ may decide. One that was replaced by a newer question must
    // not touch the newer pending_ data.
    if (!dialog || dialog != dialog_) return;
    const bool update = dialog->clickedButton() == updateAll;
    dialog_ = nullptr;
    dialog->deleteLater();
    if (update) {
      applyBulkDeviceUpdate();
    } else {
      pending_.reset();
    }
  });
  dialog_->setWindowModality(Qt::WindowModal);
  // open() returns at once, so the answer arrives through the finished handler above.
  dialog_->open();
}

// Rejecting the dialog runs the finished handler, which clears pending_; without a dialog it is
// cleared directly.
void AudioSourceOptionsView::dismissBulkUpdate() {
  if (dialog_) {
    dialog_->reject();
  } else {
    pending_.reset();
  }
}

// Uses the collected channels only for their ids and re-reads each channel from the configuration,
// so edits made while the question was open survive. Only the source is replaced, and a channel
// that is no longer local is skipped.
void AudioSourceOptionsView::applyBulkDeviceUpdate() {
  if (!pending_ || !data_) return;
  const PendingBulkDeviceUpdate update = *pending_;
  QSet<QUuid> affectedIDs;
  for (const auto& channel : update.affectedChannels) affectedIDs.insert(channel.id);
  const qsizetype count = data_->configuration().channels().size();
  // The bound is checked against the current size as well, because each write goes through the
  // controller and the list is read anew on every turn.
  for (qsizetype i = 0; i < count && i < data_->configuration().channels().size(); ++i) {
    const auto* channel = data_->configuration().channels()[i].channel();
    if (!channel || !affectedIDs.contains(channel->id)) continue;
    const auto* local = localOf(channel->source);
    if (!local) continue;
    // The channel is copied before the write, since the pointer leads into the configuration that
    // is about to be modified.
    CommunicationChannel moved = *channel;
    LocalAudioSource source = *local;
    source.device = update.newDevice;
    source.refreshChannel();
    moved.source = source;
    data_->modifyConfiguration([i, &moved](SessionConfiguration& configuration) { configuration.replaceItem(i, moved); });
  }
  pending_.reset();
  refresh();
}

}  // namespace quorvel

#include "moc_AudioSourceOptionsView.cpp"
