/*
 * Carries out deletes, moves and renames on the configuration passed in, which the caller then
 * puts to use. Channels managed by a network group cannot be deleted on their own. Deleting a
 * single network group changes nothing at first: the caller confirms and then calls
 * `removeNetworkGroup`. Deleting by position has no such step and removes the group at once.
 */
#include "UI/Sidebar/ChannelsOutlineActions.h"

#include "UI/Sidebar/SidebarItemRules.h"

#include <algorithm>

namespace quorvel {

QString ChannelsOutlineActions::networkGroupAlertMessage(const CommunicationGroup& group) {
  return QStringLiteral("Removing this network group will also remove its %1 member channels.")
      .arg(static_cast<qlonglong>(group.channels.size()));
}

ChannelsOutlineActions::DeleteOutcome ChannelsOutlineActions::deleteItem(SessionConfiguration& configuration,
                                                                         const CommunicationItem& item) {
  // Both early returns leave the configuration untouched; only the last path removes the item, and
  // its default outcome has the kind `removed`.
  if (SidebarItemRules::isManagedMemberChannel(item, configuration)) return {DeleteOutcome::Kind::refusedManagedMember, {}};
  if (item.group() && SidebarItemRules::isNetworkGroup(*item.group(), configuration)) {
    return {DeleteOutcome::Kind::confirmNetworkGroup, *item.group()};
  }
  configuration.remove(item);
  return {};
}

void ChannelsOutlineActions::removeNetworkGroup(SessionConfiguration& configuration, const CommunicationGroup& group) {
  // The group as it is now: members that joined while the alert was open go with it.
  configuration.removeGroup(group.id);
}

bool ChannelsOutlineActions::canDeleteItem(const SessionConfiguration& configuration, qsizetype position) {
  if (position < 0 || position >= configuration.channels().size()) return false;
  return !SidebarItemRules::isManagedMemberChannel(configuration.channels()[position], configuration);
}

// Ids are gathered first and removed in a single pass at the end, so the positions stay valid
// throughout.
bool ChannelsOutlineActions::deleteItems(SessionConfiguration& configuration, QList<qsizetype> positions) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  const QList<CommunicationItem>& items = configuration.channels();
  QSet<QUuid> doomed;
  bool refused = false;
  for (qsizetype position : positions) {
    // A position out of range counts as refused too. The other rows are still deleted, so true
    // does not mean that nothing changed.
    if (!canDeleteItem(configuration, position)) {
      refused = true;
      continue;
    }
    const CommunicationItem& item = items[position];
    doomed.insert(item.id());
    // A network group goes with the channels it manages, so none is left behind unremovable.
    if (SidebarItemRules::isNetworkGroup(item, configuration)) {
      for (const QUuid& member : item.group()->channels) {
        for (const CommunicationItem& other : items) {
          // A listed member is added only if it is a managed channel; any other item the group
          // lists stays.
          if (other.id() == member && SidebarItemRules::isManagedMemberChannel(other, configuration)) doomed.insert(member);
        }
      }
    }
  }
  if (doomed.isEmpty()) return refused;
  QList<CommunicationItem> kept;
  for (const CommunicationItem& item : items) {
    if (!doomed.contains(item.id())) kept << item;
  }
  configuration.setChannels(kept);
  return refused;
}

// `destination` counts positions in the list before the move. For A B C D with sources 0 and 2 and
// destination 3, `moving` is A C, `before` is B and `after` is D, giving B A C D. Moved rows keep
// their list order whatever the order of `sources`, and a source out of range matches nothing.
void ChannelsOutlineActions::moveItems(SessionConfiguration& configuration, QList<qsizetype> sources,
                                       qsizetype destination) {
  const QList<CommunicationItem>& items = configuration.channels();
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  QList<CommunicationItem> moving, before, after;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (sources.contains(i)) {
      moving << items[i];
    } else if (i < destination) {
      before << items[i];
    } else {
      after << items[i];
    }
  }
  configuration.setChannels(before + moving + after);
}

bool ChannelsOutlineActions::renameItem(SessionConfiguration& configuration, const QUuid& id, const QString& name,
                                        bool (CommunicationItem::*isKind)() const) {
  const QList<CommunicationItem>& items = configuration.channels();
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (items[i].id() != id) continue;
    // Only the first item with the id is considered; if it is of the wrong kind, the search ends
    // without looking further.
    if (isKind && !(items[i].*isKind)()) return false;
    // The list is read-only here, so a copy is renamed and put back at the same position.
    CommunicationItem renamed = items[i];
    if (auto* channel = renamed.channel()) channel->name = name;
    if (auto* group = renamed.group()) group->name = name;
    configuration.replaceItem(i, renamed);
    return true;
  }
  return false;
}

}  // namespace quorvel
