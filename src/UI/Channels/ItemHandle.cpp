/*
 * Builds two-way bindings to one channel or group that look the item up by ID on each read and
 * write. The header's entry points turn an index into an ID once, then hand it to one shared
 * template, so a binding keeps following its item when the list is reordered. The closures hold
 * the controller weakly and tolerate its deletion.
 */
#include "UI/Channels/ItemHandle.h"

#include "Data/DataController.h"

#include <QPointer>

namespace quorvel {

namespace {

template <typename T>
Binding<T> handle(DataController& data, std::optional<QUuid> id) {
  // A binding can outlive the controller; the QPointer turns null then, so reads give a default
  // and writes do nothing.
  QPointer<DataController> controller(&data);
  auto read = [controller, id]() -> T {
    if (controller && id) {
      const auto& configuration = controller->configuration();
      const qsizetype index = configuration.indexOf(*id);
      if (index >= 0) {
        const auto& item = configuration.channels()[index];
        if constexpr (std::is_same_v<T, CommunicationChannel>) {
          if (const auto* channel = item.channel()) return *channel;
        } else {
          if (const auto* group = item.group()) return *group;
        }
      }
    }
    return T(QUuid::createUuid());
  };
  auto write = [controller, id](const T& value) {
    if (!controller || !id) return;
    const qsizetype index = controller->configuration().indexOf(*id);
    if (index < 0) return;
    const bool sameKind = std::is_same_v<T, CommunicationChannel> ? controller->configuration().channels()[index].isChannel()
                                                                   : controller->configuration().channels()[index].isGroup();
    // Without this check, a write through a channel binding could turn a group with the same ID
    // into a channel.
    if (!sameKind) return;
    // The change holds `value` by reference, so it has to run before this call returns.
    controller->modifyConfiguration(
        [index, &value](SessionConfiguration& configuration) { configuration.replaceItem(index, CommunicationItem(value)); });
  };
  return Binding<T>(read, write);
}

}  // namespace

std::optional<QUuid> ItemHandle::idAt(const DataController& data, qsizetype index) {
  const auto& items = data.configuration().channels();
  if (index < 0 || index >= items.size()) return std::nullopt;
  return items[index].id();
}

Binding<CommunicationChannel> ItemHandle::channel(DataController& data, std::optional<QUuid> id) {
  return handle<CommunicationChannel>(data, id);
}

Binding<CommunicationGroup> ItemHandle::group(DataController& data, std::optional<QUuid> id) {
  return handle<CommunicationGroup>(data, id);
}

}  // namespace quorvel
