/*
 * Finds the channels that a new device list concerns. apply() compares the list with the one kept
 * from its previous call and looks up the differing devices in two tables, which map identifiers
 * and names to item positions. Those positions fit only the item list they were built from, so
 * apply() rebuilds the tables when it is given another one. unavailable() reads the same tables
 * against the device list apply() stored last.
 */
#include "Data/DeviceChannelIndex.h"

#include <algorithm>
#include <variant>

namespace quorvel {

namespace {

// Null for an item that is no channel, has another kind of source or names no device. The pointer
// leads into the item, so it lasts only as long as the item does.
const AudioDeviceDescriptor* configuredDevice(const CommunicationItem& item) {
  const auto* channel = item.channel();
  if (!channel) return nullptr;
  const auto* source = std::get_if<LocalAudioSource>(&channel->source);
  return source && source->device ? &*source->device : nullptr;
}

}  // namespace

// Because items_ shares the buffer, its address cannot be reused for another list while it is held
// here. An equal list in a buffer of its own counts as unknown, which only costs a rebuild.
bool DeviceChannelIndex::knows(const QList<CommunicationItem>& items) const {
  // Every change of a configuration's items writes a new list (a shared list detaches on write).
  return items.size() == items_.size() && items.constData() == items_.constData();
}

void DeviceChannelIndex::index(const QList<CommunicationItem>& items) {
  items_ = items;
  byIdentifier_.clear();
  byName_.clear();
  for (qsizetype i = 0; i < items_.size(); ++i) {
    const auto* device = configuredDevice(items_.at(i));
    if (!device) continue;
    byIdentifier_[device->identifier].push_back(i);
    byName_[device->name].push_back(i);
  }
}

void DeviceChannelIndex::adopt(const QList<CommunicationItem>& items) { index(items); }

void DeviceChannelIndex::collect(const QHash<QString, std::vector<qsizetype>>& table, const QString& key,
                                 std::vector<qsizetype>& into) const {
  const auto found = table.constFind(key);
  if (found != table.constEnd()) into.insert(into.end(), found->begin(), found->end());
}

DeviceChannelIndex::Change DeviceChannelIndex::apply(const QList<CommunicationItem>& items,
                                                     const std::vector<AudioDeviceDescriptor>& devices) {
  QHash<QString, AudioDeviceDescriptor> present;
  present.reserve(static_cast<qsizetype>(devices.size()));
  for (const auto& device : devices) present.insert(device.identifier, device);

  Change change;
  // Must be worked out before index() runs, since knows() is true afterwards.
  const bool everything = !present_ || !knows(items);
  if (!knows(items)) index(items);
  // Each device that came, went or changed, under its identifier and every name it had.
  std::vector<const AudioDeviceDescriptor*> touched;
  if (present_) {
    for (auto it = present.constBegin(); it != present.constEnd(); ++it) {
      const auto before = present_->constFind(it.key());
      if (before == present_->constEnd()) {
        ++change.came;
        touched.push_back(&it.value());
      } else if (!(*before == it.value())) {
        // Both states are kept: if a device is renamed from "Mic" to "Desk Mic", channels stored
        // under either name are found.
        ++change.changed;
        touched.push_back(&it.value());
        touched.push_back(&before.value());
      }
    }
    for (auto it = present_->constBegin(); it != present_->constEnd(); ++it) {
      if (present.contains(it.key())) continue;
      ++change.went;
      touched.push_back(&it.value());
    }
  } else {
    change.came = static_cast<int>(present.size());
  }

  if (everything) {
    // One table is enough here, as index() enters each channel that names a device in both.
    for (const auto& positions : byIdentifier_) change.positions.insert(change.positions.end(), positions.begin(), positions.end());
  } else {
    for (const auto* device : touched) {
      collect(byIdentifier_, device->identifier, change.positions);
      collect(byName_, device->name, change.positions);
    }
  }
  // A channel can be found by identifier and by name. Sorting brings repeats together for
  // std::unique: 4, 1, 4 becomes 1, 4.
  std::sort(change.positions.begin(), change.positions.end());
  change.positions.erase(std::unique(change.positions.begin(), change.positions.end()), change.positions.end());
  // Replaced last, because touched points into the old list as well.
  present_ = std::move(present);
  return change;
}

QList<UnavailableDeviceChannel> DeviceChannelIndex::unavailable() const {
  std::vector<qsizetype> positions;
  for (auto it = byIdentifier_.constBegin(); it != byIdentifier_.constEnd(); ++it) {
    if (present_ && present_->contains(it.key())) continue;
    positions.insert(positions.end(), it->begin(), it->end());
  }
  // Hash order is arbitrary, so item order is restored here.
  std::sort(positions.begin(), positions.end());
  QList<UnavailableDeviceChannel> result;
  result.reserve(static_cast<qsizetype>(positions.size()));
  for (const auto position : positions) {
    // The unchecked accesses hold because index() records only positions whose item has a local
    // source with a device.
    const auto& channel = *items_.at(position).channel();
    const auto& source = std::get<LocalAudioSource>(channel.source);
    result.append({channel.id, channel.name, *source.device, source.channel});
  }
  return result;
}

}  // namespace quorvel
