#pragma once

#include "Model/AudioDeviceDescriptor.h"
#include "Data/UnavailableDeviceChannel.h"
#include "Model/CommunicationItem.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel {

// The local channels of the active configuration by the device they name (identifier and
// name, the two a device is found again by), and the device list seen last: a change of that
// list concerns only the channels of the devices that came, went or changed, not all of them.
class DeviceChannelIndex {
 public:
  struct Change {
    int came = 0;
    int went = 0;
    int changed = 0;
    // Positions in the items of the channels concerned, in item order. Every channel that
    // names a device when the items are new to the index or the list is the first one.
    std::vector<qsizetype> positions;
  };

  // Takes `devices` as the present list and tells which channels of `items` it concerns.
  Change apply(const QList<CommunicationItem>& items, const std::vector<AudioDeviceDescriptor>& devices);
  // Takes `items` as known without counting them new: they differ from the applied ones only
  // in channels already handled (re-linked to the present devices).
  void adopt(const QList<CommunicationItem>& items);
  // The channels of the applied items whose device identifier is not in the present list, in
  // item order.
  QList<UnavailableDeviceChannel> unavailable() const;

 private:
  bool knows(const QList<CommunicationItem>& items) const;
  void index(const QList<CommunicationItem>& items);
  void collect(const QHash<QString, std::vector<qsizetype>>& table, const QString& key,
               std::vector<qsizetype>& into) const;

  // A shared copy, so an unchanged list is told by its data alone, without comparing items;
  // read only through const access, which would otherwise detach it.
  QList<CommunicationItem> items_;
  QHash<QString, std::vector<qsizetype>> byIdentifier_;
  QHash<QString, std::vector<qsizetype>> byName_;
  std::optional<QHash<QString, AudioDeviceDescriptor>> present_;
};

}  // namespace quorvel
