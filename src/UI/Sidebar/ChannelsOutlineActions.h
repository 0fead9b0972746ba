#pragma once

#include "Model/SessionConfiguration.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The sidebar's changes to a configuration, as pure functions of a copy.
struct ChannelsOutlineActions {
  static QString networkGroupAlertTitle() { return QStringLiteral("Remove Network Group?"); }
  static QString networkGroupAlertMessage(const CommunicationGroup& group);
  static QString memberAlertTitle() { return QStringLiteral("Cannot Remove Channel"); }
  static QString memberAlertMessage() {
    return QStringLiteral("This channel is managed by a network group. Remove the group to remove its channels.");
  }

  // What "Delete" on one row leads to.
  struct DeleteOutcome {
    enum class Kind { removed, confirmNetworkGroup, refusedManagedMember } kind = Kind::removed;
    std::optional<CommunicationGroup> group;  // confirmNetworkGroup
  };
  static DeleteOutcome deleteItem(SessionConfiguration& configuration, const CommunicationItem& item);
  // "Remove" in the confirmation: the group and every member it lists.
  static void removeNetworkGroup(SessionConfiguration& configuration, const CommunicationGroup& group);

  static bool canDeleteItem(const SessionConfiguration& configuration, qsizetype position);
  // The keyboard's delete of rows: managed member channels are refused (true is returned
  // then); a network group takes its managed member channels with it.
  static bool deleteItems(SessionConfiguration& configuration, QList<qsizetype> positions);
  // Moves the rows before the item that stood at `destination` (the count: to the end).
  static void moveItems(SessionConfiguration& configuration, QList<qsizetype> sources, qsizetype destination);
  // Renames the item with the id (never by list position); false when no item has it. With
  // `isKind` (`&CommunicationItem::isChannel` or `isGroup`), a row that stands for one kind of
  // item renames nothing when the first item with the id is of the other kind.
  static bool renameItem(SessionConfiguration& configuration, const QUuid& id, const QString& name,
                         bool (CommunicationItem::*isKind)() const = nullptr);
};

}  // namespace quorvel
