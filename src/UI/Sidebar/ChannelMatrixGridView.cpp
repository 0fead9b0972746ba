/*
 * Shows which channel takes which device input as a grid and turns clicks into configuration
 * changes. `rebuild` takes a snapshot of the channels, inputs and collapsed devices and gives the
 * grid callbacks that answer from it. A click on a cell goes the other way: the channel is looked
 * up by id in the current configuration, a copy is changed and set on the data controller, whose
 * change signal leads back to `rebuild`. Collapsing a device changes no configuration, so it
 * rebuilds directly.
 */
#include "UI/Sidebar/ChannelMatrixGridView.h"

#include "Data/AudioDeviceWatching.h"
#include "Data/DataController.h"
#include "UI/Sidebar/ChannelsOutlineActions.h"
#include "UI/Sidebar/MatrixGridPage.h"
#include "UI/Sidebar/MatrixGridView.h"

#include <QMenu>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The result points into `channels`, so it is valid only while the caller keeps that list alive
// and unchanged.
const CommunicationChannel* findChannel(const QList<CommunicationChannel>& channels, QUuid id) {
  for (const auto& channel : channels)
    if (channel.id == id) return &channel;
  return nullptr;
}

const LocalAudioSource* localSource(const CommunicationChannel* channel) {
  return channel ? std::get_if<LocalAudioSource>(&channel->source) : nullptr;
}

// Matches by device identifier and channel index, so a device whose other details differ still
// counts as the same one. A network channel, or a local one without a device or input, is routed
// nowhere.
bool isRouted(const CommunicationChannel* channel, const DeviceInput& input) {
  const auto* local = localSource(channel);
  return local && local->device && local->channel && local->device->identifier == input.device.identifier &&
         local->channel->index == input.channel.index;
}

}  // namespace

ChannelMatrixGridView::ChannelMatrixGridView(DataController& data, AudioDeviceWatching* devices, QWidget* parent)
    : QWidget(parent), data_(data), devices_(devices), page_(new MatrixGridPage(tr("Add Channel"))) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page_);

  connect(page_, &MatrixGridPage::addRequested, this, &ChannelMatrixGridView::addChannel);
  connect(&data_, &DataController::configurationChanged, this, &ChannelMatrixGridView::rebuild);
  if (devices_) connect(devices_, &AudioDeviceWatching::devicesChanged, this, &ChannelMatrixGridView::rebuild);
  rebuild();
}

MatrixGridView* ChannelMatrixGridView::grid() const { return page_->grid(); }

void ChannelMatrixGridView::setTabPicker(QWidget* picker) { page_->setTabPicker(picker); }

std::vector<DeviceInput> ChannelMatrixGridView::allInputs() const {
  std::vector<DeviceInput> inputs;
  // Without a device watcher there are no inputs, and `rebuild` then shows an empty state instead
  // of the grid.
  if (!devices_) return inputs;
  for (const auto& device : devices_->devices())
    for (const auto& channel : device.inputChannels) inputs.push_back(DeviceInput{device, channel});
  return inputs;
}

std::vector<ChannelMatrixColumn> ChannelMatrixGridView::columns(const std::vector<DeviceInput>& inputs,
                                                                const QSet<QString>& collapsed) {
  std::vector<ChannelMatrixColumn> result;
  std::optional<QString> openDevice;
  for (const auto& input : inputs) {
    // Inputs of one device arrive together; a new identifier starts the next device's block.
    if (!openDevice || *openDevice != input.device.identifier) {
      openDevice = input.device.identifier;
      result.push_back(ChannelMatrixColumn{input.device.identifier, std::nullopt});
    }
    // A collapsed device loses its input columns but keeps the summary column, whose header opens
    // it again. With devices A and B of two inputs each and B collapsed, the result is A's
    // summary, A's two inputs and B's summary: four columns.
    if (!collapsed.contains(input.device.identifier)) result.push_back(ChannelMatrixColumn{{}, input});
  }
  return result;
}

void ChannelMatrixGridView::rebuild() {
  const auto channels = data_.configuration().communicationChannels();
  const auto inputs = allInputs();
  // Channels are tested first inside: when both are missing, the page asks for a channel rather
  // than for a device.
  if (channels.isEmpty() || inputs.empty()) {
    if (channels.isEmpty())
      page_->showEmpty(tr("No Channels"), tr("Add a channel to start routing audio inputs."));
    else
      page_->showEmpty(tr("No Audio Inputs"), tr("Connect an audio input device."));
    return;
  }
  page_->showGrid();

  // The callbacks below run after this function has returned, so they capture copies. Their row
  // and column numbers index this same snapshot, which is why the counts are taken from the same
  // two lists.
  const auto cols = columns(inputs, collapsedDevices_);
  auto deviceName = [inputs](const QString& identifier) {
    for (const auto& input : inputs)
      if (input.device.identifier == identifier) return input.device.name;
    return identifier;
  };

  MatrixGridContent content;
  content.rowCount = static_cast<int>(channels.size());
  content.columnCount = static_cast<int>(cols.size());
  content.cellSize = 32;
  content.rowHeaderWidth = 160;
  content.columnHeaderHeight = 100;
  content.rowColor = [channels](int row) -> std::optional<QColor> {
    const auto& color = channels[row].color;
    return color ? std::optional<QColor>(color->toQColor()) : std::nullopt;
  };
  content.rowHeader = [channels](int row) {
    const auto& name = channels[row].name;
    return name.isEmpty() ? tr("Untitled") : name;
  };
  content.isRowHeaderPlaceholder = [channels](int row) { return channels[row].name.isEmpty(); };
  content.columnHeader = [cols, deviceName, collapsed = collapsedDevices_](int column) {
    const auto& col = cols[static_cast<std::size_t>(column)];
    if (!col.isSummary()) return col.input->channel.displayNumber();
    const QString chevron = collapsed.contains(col.summaryDevice) ? QStringLiteral("▸ ") : QStringLiteral("▾ ");
    return chevron + deviceName(col.summaryDevice);
  };
  content.isCellSummary = [cols](int, int column) { return cols[static_cast<std::size_t>(column)].isSummary(); };
  content.isCellActive = [channels, cols](int row, int column) {
    const auto& channel = channels[row];
    const auto& col = cols[static_cast<std::size_t>(column)];
    // An input cell is active for the exact input. A summary cell is active when the channel uses
    // the device at all, even with no input chosen on it, so a collapsed device still shows which
    // channels use it.
    if (!col.isSummary()) return isRouted(&channel, *col.input);
    const auto* local = localSource(&channel);
    return local && local->device && local->device->identifier == col.summaryDevice;
  };
  content.isCellDisabled = [channels, cols](int row, int column) {
    return !cols[static_cast<std::size_t>(column)].isSummary() &&
           std::holds_alternative<NetworkChannelSource>(channels[row].source);
  };
  // Passes the channel's id rather than its row, so the change reaches the channel that was drawn
  // there even if the order has changed since.
  content.onCellTap = [this, channels, cols](int row, int column) {
    toggleRoute(channels[row].id, cols[static_cast<std::size_t>(column)]);
  };
  content.onColumnHeaderClick = [this, cols](int column) {
    const auto& col = cols[static_cast<std::size_t>(column)];
    if (col.isSummary()) toggleCollapsed(col.summaryDevice);
  };
  // Gives the current stored name, which stays empty where the header shows "Untitled", so the
  // placeholder is not taken for a name. A channel that no longer exists gives an empty string
  // too.
  content.rowName = [this, channels](int row) {
    const auto channel = data_.configuration().channel(channels[row].id);
    return channel ? channel->name : QString();
  };
  content.onRowRename = [this, channels](int row, const QString& name) {
    SessionConfiguration configuration = data_.configuration();
    // The configuration is set only when a channel with this id was found, so a rename of a
    // vanished row causes no change.
    if (ChannelsOutlineActions::renameItem(configuration, channels[row].id, name, &CommunicationItem::isChannel))
      data_.setConfiguration(std::move(configuration));
  };
  content.rowMenu = [this](int row) { return makeRowMenu(row, this); };
  grid()->setContent(std::move(content));
}

// The row is checked against the current configuration, not the snapshot of the last `rebuild`;
// out of range gives null, which callers must expect. The channel is copied into the action, so
// the row number no longer matters once the menu is open.
QMenu* ChannelMatrixGridView::makeRowMenu(int row, QWidget* parent) {
  const auto channels = data_.configuration().communicationChannels();
  if (row < 0 || row >= channels.size()) return nullptr;
  const CommunicationChannel channel = channels[row];
  auto* menu = new QMenu(parent);
  QAction* remove = menu->addAction(tr("Delete Channel"), this, [this, channel] {
    SessionConfiguration configuration = data_.configuration();
    configuration.remove(CommunicationItem(channel));
    data_.setConfiguration(std::move(configuration));
  });
  remove->setEnabled(!std::holds_alternative<NetworkChannelSource>(channel.source));
  return menu;
}

void ChannelMatrixGridView::addChannel() {
  CommunicationChannel channel(QUuid::createUuid());
  data_.modifyConfiguration([&channel](SessionConfiguration& configuration) { configuration.add(channel); });
}

// Clicking the input a channel already uses clears it; clicking another input assigns that one.
// The summary test comes first because only an input column has a value in `column.input`. A
// channel removed in the meantime is ignored.
void ChannelMatrixGridView::toggleRoute(QUuid channelID, const ChannelMatrixColumn& column) {
  if (column.isSummary()) return;
  // Kept in a local because `channel` points into this list.
  const auto channels = data_.configuration().communicationChannels();
  const auto* channel = findChannel(channels, channelID);
  if (!channel) return;
  SessionConfiguration configuration = data_.configuration();
  if (isRouted(channel, *column.input))
    configuration.clearInput(channelID);
  else
    configuration.assignInput(column.input->device, column.input->channel, channelID);
  data_.setConfiguration(std::move(configuration));
}

void ChannelMatrixGridView::toggleCollapsed(const QString& identifier) {
  // `remove` tells whether the identifier was in the set, so a collapsed device opens and an open
  // one is inserted. The rebuild comes last because `identifier` can refer to a column held by the
  // very callbacks it replaces.
  if (!collapsedDevices_.remove(identifier)) collapsedDevices_.insert(identifier);
  rebuild();
}

}  // namespace quorvel

#include "moc_ChannelMatrixGridView.cpp"
