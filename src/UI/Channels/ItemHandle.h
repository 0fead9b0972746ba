#pragma once

#include "Model/CommunicationChannel.h"
#include "Model/CommunicationGroup.h"
#include "UI/Helpers/Binding.h"

#include <QUuid>

#include <optional>

namespace quorvel {

class DataController;

// Two-way handles on one item of the active configuration, remembered by ID only: every read
// and write looks the item up again. A read of a missing item (or one of the other kind)
// gives a fresh default that is stored nowhere; a write to a missing item is dropped. Each
// write replaces the whole item in one change of the configuration.
struct ItemHandle {
  // The ID of the item at `index` of the active configuration's item list; none outside it.
  static std::optional<QUuid> idAt(const DataController& data, qsizetype index);

  static Binding<CommunicationChannel> channel(DataController& data, std::optional<QUuid> id);
  static Binding<CommunicationGroup> group(DataController& data, std::optional<QUuid> id);
  static Binding<CommunicationChannel> channelAt(DataController& data, qsizetype index) {
    return channel(data, idAt(data, index));
  }
  static Binding<CommunicationGroup> groupAt(DataController& data, qsizetype index) {
    return group(data, idAt(data, index));
  }
};

}  // namespace quorvel
