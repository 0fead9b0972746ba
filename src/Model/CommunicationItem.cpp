/*
 * Gives channels and groups one interface by visiting the variant that holds either.
 * Re-identification runs in two steps: withNewIDs maps old IDs to new ones, then reidentified
 * copies each item and rewrites group members through that map.
 */
#include "Model/CommunicationItem.h"

namespace quorvel {

QUuid CommunicationItem::id() const {
  return std::visit([](const auto& payload) { return payload.id; }, value_);
}

const QString& CommunicationItem::name() const {
  return std::visit([](const auto& payload) -> const QString& { return payload.name; }, value_);
}

QList<QUuid> CommunicationItem::channelIDs() const {
  if (const auto* g = group()) return g->channels;
  return {id()};
}

const QList<Keyword>& CommunicationItem::keywords() const {
  return std::visit([](const auto& payload) -> const QList<Keyword>& { return payload.keywords; }, value_);
}

void CommunicationItem::setKeywords(QList<Keyword> keywords) {
  std::visit([&](auto& payload) { payload.keywords = std::move(keywords); }, value_);
}

CommunicationItem::Reidentified CommunicationItem::withNewIDs(const QList<CommunicationItem>& items) {
  Reidentified result;
  // The whole map first, so a group can follow a channel listed after it.
  for (const auto& item : items) result.idMap.insert(item.id(), QUuid::createUuid());
  // Inserting a repeated ID replaces its earlier value, and no copy is made until the map is
  // final, so duplicates share the last UUID.
  result.items.reserve(items.size());
  for (const auto& item : items) result.items.append(item.reidentified(result.idMap));
  return result;
}

CommunicationItem CommunicationItem::reidentified(const ItemIDMap& idMap) const {
  const auto mapped = idMap.constFind(id());
  const QUuid newID = mapped != idMap.cend() ? *mapped : QUuid::createUuid();
  if (const auto* c = channel()) return c->copy(newID);
  // Not a channel, so group() is non-null here.
  CommunicationGroup copied = group()->copy(newID);
  QList<QUuid> members;
  members.reserve(copied.channels.size());
  for (const auto& member : copied.channels) {
    const auto entry = idMap.constFind(member);
    // Keeping an unmapped member would leave the copy naming a channel by an old ID.
    if (entry != idMap.cend()) members.append(*entry);
  }
  copied.channels = std::move(members);
  return copied;
}

}  // namespace quorvel
