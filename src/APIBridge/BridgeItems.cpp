/*
 * Applies the local API's changes to channels, groups, item order, selection and transcripts, and
 * answers with API records or refusals. Ids arrive as text and are parsed or resolved before use.
 * Changes to the items either go through the context's edit and remove, or take a copy of the
 * configuration, change it and hand it back whole with setConfiguration, so that a refusal before
 * that last step leaves the stored configuration as it was. Group writes are read back through
 * storedGroupRecord before they are answered, while selection and transcript calls act on the data
 * controller directly.
 */
#include "APIBridge/BridgeItems.h"

#include "APIBridge/APIDataSourceBridge.h"
#include "Data/ConfigurationImport.h"
#include "Data/DataController.h"
#include "Model/ColorHex.h"
#include "Model/ConfigurationLimits.h"

#include <QSet>

namespace quorvel {

namespace {


// Texts that are no valid id are skipped rather than refused; order and repeats are kept.
// storedGroupRecord later goes through the request's own texts again, so skipped ones still count
// in its note.
QList<QUuid> parseMembers(const std::vector<std::string>& texts) {
  QList<QUuid> members;
  for (const auto& member : texts) {
    if (const auto id = BridgeContext::parseID(member)) members.append(*id);
  }
  return members;
}

// Why one more item cannot be added, when the configuration holds all it may.
std::optional<APIError> refusalWhenFull(const SessionConfiguration& configuration) {
  // The size the list would have after the addition, so the limit is tested, and named in the
  // refusal, with the new item included. The caller must ask before it adds.
  const auto count = configuration.channels().size() + 1;
  if (ConfigurationLimits::itemsFit(count)) return std::nullopt;
  return APIError::conflict(ConfigurationLimits::tooManyItemsText(count).toStdString());
}

// The item `step` places from the selected one, cycling; none for an empty list.
std::optional<qsizetype> cycledIndex(const SessionConfiguration& configuration, const std::optional<QUuid>& selected,
                                     int step) {
  const qsizetype count = configuration.channels().size();
  if (count == 0) return std::nullopt;
  // A selected id that the configuration does not hold gives a negative index, and is treated like
  // no selection at all.
  const qsizetype current = selected ? configuration.indexOf(*selected) : -1;
  // With nothing selected, a step forward starts at the first item and any other step at the last.
  if (current < 0) return step > 0 ? 0 : count - 1;
  // Adding count keeps the sum from going negative for steps back of up to count places. With 5
  // items, one step on from index 4 gives (4 + 1 + 5) % 5 = 0, and one step back from index 0
  // gives (0 - 1 + 5) % 5 = 4.
  return (current + step + count) % count;
}

}  // namespace

// The channel gets a fresh id and the given fields; those the request omits keep the defaults of a
// new channel.
APIResult<APIChannel> BridgeItems::createChannel(const APICreateChannel& body) const {
  CommunicationChannel channel(QUuid::createUuid());
  channel.name = QString::fromStdString(body.name);
  if (body.color) channel.color = ColorHex::parse(qtext(*body.color));
  if (body.speechLocale) channel.speechLocale = LocaleIdentifier{QString::fromStdString(*body.speechLocale)};
  if (body.typingEnabled) channel.typingEnabled = *body.typingEnabled;

  auto& data = context_.data();
  auto copy = data.configuration();
  // Checked on the same copy that is then stored, so a refusal returns before anything has
  // changed.
  if (auto full = refusalWhenFull(copy)) return BridgeContext::refused(*full);
  copy.add(channel);
  data.setConfiguration(std::move(copy));
  return APIDataSourceBridge::makeAPIChannel(channel, data);
}

// The callback changes the channel in place and returns a copy of it, so the API record can be
// built after edit has returned, when the reference into the list is no longer to be used.
APIResult<APIChannel> BridgeItems::updateChannel(const std::string& id, const APIUpdateChannel& body) const {
  const auto changed =
      context_.edit(BridgeContext::channels, context_.resolveChannel(id),
                    [&](QList<CommunicationItem>& items, qsizetype index) -> APIResult<CommunicationChannel> {
                      auto& channel = *items[index].channel();
                      if (body.name) channel.name = QString::fromStdString(*body.name);
                      if (body.color) channel.color = ColorHex::parse(qtext(*body.color));
                      // Comes after the colour is set, so a request that gives a colour and also
                      // asks for its removal ends with none.
                      if (body.removeColor) channel.color.reset();
                      if (body.speechLocale) channel.speechLocale = LocaleIdentifier{QString::fromStdString(*body.speechLocale)};
                      if (body.typingEnabled) channel.typingEnabled = *body.typingEnabled;
                      return channel;
                    });
  return changed.map([&](const CommunicationChannel& c) { return APIDataSourceBridge::makeAPIChannel(c, context_.data()); });
}

APIResult<void> BridgeItems::deleteChannel(const std::string& id) const {
  return context_.remove(BridgeContext::items, context_.resolveChannel(id));
}

// Removes the group from a copy of the configuration, which is stored only if removeGroup
// succeeded; otherwise the copy is dropped and the answer is not found.
APIResult<void> BridgeItems::deleteGroup(const std::string& id) const {
  const auto resolved = context_.resolveGroup(id);
  if (!resolved) return BridgeContext::notFound();
  auto copy = context_.data().configuration();
  // A network group takes its managed member channels along: none is left behind.
  if (!copy.removeGroup(*resolved)) return BridgeContext::notFound();
  context_.data().setConfiguration(std::move(copy));
  return {};
}

APIResult<APIGroup> BridgeItems::createGroup(const APICreateGroup& body) const {
  CommunicationGroup group(QUuid::createUuid());
  group.name = QString::fromStdString(body.name);
  // Members are not checked against the existing channels here; the answer compares what was asked
  // for with what the stored group holds.
  if (body.channelIds) group.channels = parseMembers(*body.channelIds);
  if (body.shareOnNetwork) group.shareOnNetwork = *body.shareOnNetwork;

  auto copy = context_.data().configuration();
  if (auto full = refusalWhenFull(copy)) return BridgeContext::refused(*full);
  copy.add(group);
  context_.data().setConfiguration(std::move(copy));
  return storedGroupRecord(group.id, body.channelIds);
}

// Hands only the group's id out of the edit, because the answer is built from the group as stored,
// whose members can differ from those requested. A member list in the request replaces the old one
// as a whole; without one the members stay.
APIResult<APIGroup> BridgeItems::updateGroup(const std::string& id, const APIUpdateGroup& body) const {
  const auto changed = context_.edit(BridgeContext::groups, context_.resolveGroup(id),
                                     [&](QList<CommunicationItem>& items, qsizetype index) -> APIResult<QUuid> {
                                       auto& group = *items[index].group();
                                       if (body.name) group.name = QString::fromStdString(*body.name);
                                       if (body.channelIds) group.channels = parseMembers(*body.channelIds);
                                       if (body.shareOnNetwork) group.shareOnNetwork = *body.shareOnNetwork;
                                       return group.id;
                                     });
  if (!changed) return BridgeContext::refused(changed.error());
  return storedGroupRecord(*changed, body.channelIds);
}

// Looks the group up again by id and answers not found if that id is gone or belongs to an item
// that is no group.
APIResult<APIGroup> BridgeItems::storedGroupRecord(const QUuid& id,
                                                    const std::optional<std::vector<std::string>>& asked) const {
  const auto& stored = context_.data().configuration();
  const auto index = stored.indexOf(id);
  if (index < 0 || !stored.channels()[index].isGroup()) return BridgeContext::notFound();
  const CommunicationGroup& group = *stored.channels()[index].group();
  APIGroup record = APIDataSourceBridge::makeAPIGroup(group);
  qsizetype leftOut = 0;
  // Without a requested member list the loop runs over nothing and the count stays 0. With three
  // texts, of which one is no valid id and one names a channel the stored group lacks, leftOut
  // becomes 2.
  for (const auto& text : asked.value_or(std::vector<std::string>{})) {
    const auto member = BridgeContext::parseID(text);
    if (!member || !group.channels.contains(*member)) ++leftOut;
  }
  if (const auto note = ConfigurationImport::membersLeftOutNote(leftOut)) record.note = note->toStdString();
  return record;
}

// Takes the complete new order: each existing item must be named once. The checks run from the
// cheapest fact to the last, and the configuration is stored only after all of them have passed.
APIResult<void> BridgeItems::reorderItems(const std::vector<std::string>& ids) const {
  QList<QUuid> parsed;
  for (const auto& id : ids) {
    if (const auto uuid = BridgeContext::parseID(id)) parsed.append(*uuid);
  }
  // parsed holds only the ids that could be read, so a shorter list means at least one text was
  // invalid.
  if (std::size_t(parsed.size()) < ids.size()) {
    return BridgeContext::refused(APIError::badRequest("All IDs must be valid UUID strings"));
  }
  // Repeats are found among the parsed ids, not the texts, so two spellings that parse to the same
  // id count as duplicates.
  const QSet<QUuid> distinct(parsed.begin(), parsed.end());
  if (std::size_t(distinct.size()) != ids.size()) {
    return BridgeContext::refused(APIError::badRequest("IDs must not contain duplicates"));
  }
  auto copy = context_.data().configuration();
  QSet<QUuid> existing;
  for (const auto& item : copy.channels()) existing.insert(item.id());
  // Comparing sets catches both missing and unknown ids: with items A, B and C, the lists A, B and
  // A, B, D are both refused, while C, A, B passes.
  if (existing != distinct) {
    return BridgeContext::refused(APIError::badRequest("IDs must include every existing item exactly once"));
  }
  QList<CommunicationItem> ordered;
  // The set comparison guarantees that indexOf finds each id, so the index is valid here.
  for (const auto& id : parsed) ordered.append(copy.channels()[copy.indexOf(id)]);
  copy.setChannels(std::move(ordered));
  context_.data().setConfiguration(std::move(copy));
  return {};
}

APIResult<void> BridgeItems::selectChannel(const std::string& id) const {
  auto& data = context_.data();
  const auto resolved = context_.resolveItem(id);
  // The resolved id must also be held by the configuration, so the selection is not moved to an
  // item that does not exist.
  if (!resolved || data.configuration().indexOf(*resolved) < 0) return BridgeContext::notFound();
  data.setSelectedItemID(*resolved);
  return {};
}

APIResult<std::optional<APICommunicationItem>> BridgeItems::selectStep(int step) const {
  auto& data = context_.data();
  const auto index = cycledIndex(data.configuration(), data.selectedItemID(), step);
  // Having no items is a success with an empty value, not an error, and the selection is left
  // alone.
  if (!index) return std::optional<APICommunicationItem>();
  // A copy, so the record can still be built from it whatever the change of selection sets off.
  const auto item = data.configuration().channels()[*index];
  data.setSelectedItemID(item.id());
  return std::optional<APICommunicationItem>(APIDataSourceBridge::makeAPICommunicationItem(item, data));
}

// The resolved id must name an existing channel, otherwise nothing is written to the transcript.
APIResult<void> BridgeItems::sendText(const std::string& channelId, const std::string& text) const {
  auto& data = context_.data();
  const auto resolved = context_.resolveChannel(channelId);
  if (!resolved || !data.configuration().channel(*resolved)) return BridgeContext::notFound();
  auto entry =
      TranscriptEntry::create(TranscriptEntrySource::typed, QDateTime::currentDateTimeUtc(), QString::fromStdString(text), *resolved);
  // The path typed text takes: a finished entry with its completion time, so auto-clear
  // and everything else that waits for finished entries treat it alike.
  data.transcript().appendFinished(entry);
  return {};
}

// Only a missing id clears all transcripts; an id that cannot be resolved is answered with not
// found and clears nothing.
APIResult<void> BridgeItems::clearTranscript(const std::optional<std::string>& channelId) const {
  auto& data = context_.data();
  if (!channelId) {
    data.clearAllTranscripts();
    return {};
  }
  const auto resolved = context_.resolveChannel(*channelId);
  if (!resolved) return BridgeContext::notFound();
  data.clearTranscript(*resolved);
  return {};
}

// Follows the same rule as clearTranscript: no id marks everything as seen, an unresolved one
// marks nothing.
APIResult<void> BridgeItems::markTranscriptRead(const std::optional<std::string>& channelId) const {
  auto& data = context_.data();
  if (!channelId) {
    data.transcript().markAllSeen();
    return {};
  }
  const auto resolved = context_.resolveChannel(*channelId);
  if (!resolved) return BridgeContext::notFound();
  data.markTranscriptSeen(*resolved);
  return {};
}

}  // namespace quorvel
