/*
 * Turns the list of channels whose device is missing into rows, lets the user pick a replacement
 * for each device, and writes the picks into the data controller's configuration. The rows are
 * fixed at construction, and pickers_ runs parallel to groups_, so one row number indexes both.
 * Picks live in mappings_, keyed by the missing device's identifier, and the pickers are rebuilt
 * from it whenever the device list changes. The configuration stays untouched until
 * applyDeviceMappings runs, which the Apply button does just before the dialog accepts.
 */
#include "UI/Shell/UnavailableDevicesAlert.h"

#include "Data/AudioDeviceWatching.h"
#include "Data/DataController.h"
#include "UI/Helpers/ButtonBoxTabOrder.h"
#include "UI/Helpers/PrimaryButton.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {
namespace {

// The format is plain text because device and channel names end up here: a name such as
// "<b>Mic</b>" must show as typed, not be detected as rich text.
QLabel* alertLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Groups by device identifier, not name, so two devices that share a name keep separate rows; the
// row's name comes from the first channel seen. Channels on devices B, A, B give index {B: 0, A:
// 1} and groups B (two channels) and A (one), which the last sort turns into A, B.
QList<UnavailableDevicesAlert::ChannelGroup> UnavailableDevicesAlert::channelGroups(
    const QList<UnavailableDeviceChannel>& channels) {
  QList<ChannelGroup> groups;
  QHash<QString, qsizetype> index;
  for (const auto& channel : channels) {
    const QString& key = channel.device.identifier;
    auto found = index.find(key);
    if (found == index.end()) {
      // The size is read before the append, so it is the position the new group is about to take.
      // Positions are kept rather than pointers because appending may move the groups.
      found = index.insert(key, groups.size());
      groups.append(ChannelGroup{key, channel.device.name, {}});
    }
    groups[*found].channels.append(channel);
  }
  for (auto& group : groups) {
    std::stable_sort(group.channels.begin(), group.channels.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
  }
  // Sorting the groups makes the positions in index stale, so it has to come after the last
  // lookup. Both sorts are stable: equal names keep their incoming order. The comparison is
  // case-sensitive, so "Zoom" comes before "alpha".
  std::stable_sort(groups.begin(), groups.end(),
                   [](const ChannelGroup& a, const ChannelGroup& b) { return a.deviceName < b.deviceName; });
  return groups;
}

QString UnavailableDevicesAlert::channelsLine(const ChannelGroup& group) {
  QStringList names;
  for (const auto& channel : group.channels) {
    names.append(channel.name.isEmpty() ? QStringLiteral("Channel") : channel.name);
  }
  return QStringLiteral("Quorvel Channels: ") + names.join(QStringLiteral(", "));
}

// The channel list is read when the factory is called, not when it is made. The guarded pointer
// lets the factory outlive the device watcher: the dialog then gets null and offers just the skip
// entry. The dialog is created without a parent, so the caller has to take care of its lifetime.
ShellComponents::SheetFactory UnavailableDevicesAlert::factory(AudioDeviceWatching* devices) {
  QPointer<AudioDeviceWatching> watched(devices);
  return [watched](const MainWindowContext& context) -> QDialog* {
    if (!context.dataController) return nullptr;
    return new UnavailableDevicesAlert(context.dataController->unavailableDeviceChannels(), *context.dataController,
                                       watched);
  };
}

// The data controller is held by reference and must outlive the dialog; the device watcher may be
// null or go away earlier.
UnavailableDevicesAlert::UnavailableDevicesAlert(QList<UnavailableDeviceChannel> unavailableChannels,
                                                 DataController& dataController, AudioDeviceWatching* devices,
                                                 QWidget* parent)
    : QDialog(parent), groups_(channelGroups(unavailableChannels)), dataController_(dataController), devices_(devices) {
  setObjectName(QStringLiteral("unavailableDevicesAlert"));
  setWindowTitle(QStringLiteral("Reconnect Audio Devices"));
  setMinimumSize(500, 400);

  auto* layout = new QVBoxLayout(this);
  auto* title = alertLabel(QStringLiteral("Reconnect Audio Devices"), this);
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  layout->addWidget(title);
  auto* message = alertLabel(QStringLiteral("Some channels are connected to audio devices that are currently "
                                            "unavailable. Please select replacement devices below:"),
                             this);
  message->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(message);

  auto* rows = new QGroupBox(this);
  auto* form = new QVBoxLayout(rows);
  for (qsizetype row = 0; row < groups_.size(); ++row) {
    const auto& group = groups_[row];
    form->addWidget(alertLabel(group.deviceName, rows));
    auto* picker = new QComboBox(rows);
    picker->setObjectName(QStringLiteral("devicePicker"));
    pickers_.append(picker);
    form->addWidget(picker);
    auto* line = alertLabel(channelsLine(group), rows);
    QFont caption = line->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    line->setFont(caption);
    line->setForegroundRole(QPalette::PlaceholderText);
    form->addWidget(line);
    // The row is captured by value and stays valid because groups_ does not change after
    // construction.
    connect(picker, &QComboBox::currentIndexChanged, this, [this, row] { pickerChanged(int(row)); });
  }
  form->addStretch();
  layout->addWidget(rows, 1);

  auto* buttons = new QDialogButtonBox(this);
  skipAll_ = buttons->addButton(QStringLiteral("Skip All"), QDialogButtonBox::RejectRole);
  apply_ = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
  makePrimaryButton(apply_);
  apply_->setEnabled(false);
  connect(skipAll_, &QPushButton::clicked, this, &QDialog::reject);
  // The writes come before accept(), so whoever reacts to the dialog being accepted already finds
  // the new configuration.
  connect(apply_, &QPushButton::clicked, this, [this] {
    applyDeviceMappings();
    accept();
  });
  layout->addWidget(buttons);
  tabInShownOrder(buttons);

  if (devices_) connect(devices_, &AudioDeviceWatching::devicesChanged, this, &UnavailableDevicesAlert::fillPickers);
  fillPickers();
}

// Rebuilds each picker from the present devices and restores the pick from mappings_. Entry 0 is
// the skip entry, so devices start at 1. With Y picked and X, Y present, the entries are skip, X,
// Y and index 2 is selected; if Y goes away, it is appended again after X and is still selected.
void UnavailableDevicesAlert::fillPickers() {
  const std::vector<AudioDeviceDescriptor> devices = devices_ ? devices_->devices() : std::vector<AudioDeviceDescriptor>{};
  // Clearing, adding and selecting make the pickers emit currentIndexChanged. Without this flag
  // pickerChanged would take the passing index -1 or 0 for a choice to skip and drop the stored
  // mapping.
  filling_ = true;
  for (qsizetype row = 0; row < groups_.size(); ++row) {
    const auto& group = groups_[row];
    QComboBox* picker = pickers_[row];
    picker->clear();
    picker->addItem(QStringLiteral("Skip - Keep Current (") + group.deviceName + QLatin1Char(')'));
    const auto mapped = mappings_.constFind(group.deviceIdentifier);
    int selected = 0;
    for (const auto& device : devices) {
      picker->addItem(device.name, device.identifier);
      // A selected value of 0 after the loop also means that the mapped device was not among the
      // present ones, which the next step relies on.
      if (mapped != mappings_.constEnd() && mapped->identifier == device.identifier) selected = picker->count() - 1;
    }
    // A chosen device that went away stays chosen: "Apply" still writes it.
    if (mapped != mappings_.constEnd() && selected == 0) {
      picker->addItem(mapped->name, mapped->identifier);
      selected = picker->count() - 1;
    }
    picker->setCurrentIndex(selected);
  }
  filling_ = false;
}

void UnavailableDevicesAlert::pickerChanged(int row) {
  if (filling_) return;
  const QString key = groups_[row].deviceIdentifier;
  QComboBox* picker = pickers_[row];
  const int index = picker->currentIndex();
  // Covers both the skip entry (0) and no selection (-1).
  if (index <= 0) {
    mappings_.remove(key);
  } else {
    const QString identifier = picker->itemData(index).toString();
    const std::vector<AudioDeviceDescriptor> devices = devices_ ? devices_->devices() : std::vector<AudioDeviceDescriptor>{};
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&identifier](const auto& device) { return device.identifier == identifier; });
    if (found != devices.end()) mappings_.insert(key, *found);
  }
  // Putting the last mapped row back to the skip entry disables the button again.
  apply_->setEnabled(!mappings_.isEmpty());
}

void UnavailableDevicesAlert::applyDeviceMappings() {
  for (auto mapping = mappings_.constBegin(); mapping != mappings_.constEnd(); ++mapping) {
    // The count is taken once per mapping, so the index is checked again after each fresh read, in
    // case the list has become shorter.
    const qsizetype count = dataController_.configuration().channels().size();
    for (qsizetype i = 0; i < count; ++i) {
      // Read afresh: every write replaces the configuration.
      const auto& items = dataController_.configuration().channels();
      if (i >= items.size()) break;
      // Edits a copy, because the configuration is only readable here; the copy replaces the whole
      // item further down. Items without a channel, with another kind of source, without a device
      // or on another device are passed over.
      CommunicationItem item = items[i];
      auto* channel = item.channel();
      if (!channel) continue;
      auto* source = std::get_if<LocalAudioSource>(&channel->source);
      if (!source || !source->device || source->device->identifier != mapping.key()) continue;
      source->device = mapping.value();
      // Must follow the assignment, so that it works with the new device.
      source->refreshChannel();
      // The index is checked once more against the configuration being modified, which need not be
      // the one read above.
      dataController_.modifyConfiguration([i, &item](SessionConfiguration& configuration) {
        auto channels = configuration.channels();
        if (i < channels.size()) channels[i] = item;
        configuration.setChannels(channels);
      });
    }
  }
}

}  // namespace quorvel

#include "moc_UnavailableDevicesAlert.cpp"
