/*
 * Answers the local API's read requests by copying the data controller's state into plain records.
 * A read hands `onMain` a lambda that finds its objects on the main thread, passes them through
 * the static `makeAPI...` conversions and returns the records, which `onMain` gives to the reply.
 * Two reads differ: status can come from a published document shared under `statusMutex_`, and
 * network status waits for a second callback. Lookups answer with an empty optional when an ID
 * leads nowhere. Request strings are captured by value, because the lambda may run after the
 * caller's references have ended.
 */
#include "APIBridge/APIDataSourceBridge.h"

#include "APIBridge/AutomationAPIConversion.h"
#include "ApplicationAPI/APIStatusDocument.h"
#include "Automation/AutomationConversion.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Control/ActivityLog.h"
#include "Data/DataController.h"
#include "DocumentSchema/PlatformConversions.h"
#include "Model/ColorHex.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// `toStdString()` encodes as UTF-8, so names and texts in any script reach the records whole.
std::string text(const QString& value) { return value.toStdString(); }
QString qtext(const std::string& value) { return QString::fromStdString(value); }
std::string idText(const QUuid& id) { return UuidRawValue::toStdString(id); }
// Empty when the text is no ID; callers must check it before they compare, and they answer such
// text as they answer an ID that is not found.
std::optional<QUuid> parseID(const std::string& value) { return BridgeContext::parseID(value); }

// The page of `count` elements from `offset`, at most `limit` long.
std::pair<qsizetype, qsizetype> page(qsizetype count, int limit, int offset) {
  // The offset is clamped first, so `count - first` cannot be negative and is a valid upper bound
  // for the length. With 10 elements, limit 4 and offset 8 the result is {8, 10}; offset 20 gives
  // the empty range {10, 10}, and a negative limit also gives an empty range. The second number is
  // the end, not the length.
  const qsizetype first = std::clamp<qsizetype>(offset, 0, count);
  const qsizetype length = std::clamp<qsizetype>(limit, 0, count - first);
  return {first, first + length};
}

}  // namespace

// `guard_` turns null when the controller is destroyed, which the plain reference cannot show, so
// posted work checks it first. The services are moved into `context_` and are read back from
// there. The bridge must be owned by a `shared_ptr`, since posted reads call `shared_from_this()`,
// which throws otherwise.
APIDataSourceBridge::APIDataSourceBridge(DataController& dataController, BridgeServices services)
    : dataController_(dataController),
      guard_(&dataController),
      context_(dataController, std::move(services)),
      startDate_(QDateTime::currentDateTimeUtc()) {}

// ---------------------------------------------------------------- conversions

std::string APIDataSourceBridge::isoDate(const QDateTime& date) {
  // The Z is literal text in the format, so the conversion to UTC has to come first or local time
  // would be labelled as UTC. Fractions of a second are dropped: 14:30:00.900 at +02:00 becomes
  // 12:30:00Z.
  return text(date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
}

// Optional fields are assigned only when they apply, so a client can tell "not set" from a value.
APIKeyword APIDataSourceBridge::makeAPIKeyword(const Keyword& keyword) {
  APIKeyword record;
  record.id = idText(keyword.id);
  record.text = text(keyword.text);
  record.shouldHighlight = keyword.shouldHighlight;
  if (keyword.shouldHighlight) {
    // The alpha is fixed at 1.0, so a translucent highlight is reported by its red, green and blue
    // alone.
    record.highlightColor =
        text(ColorHex::format(RgbaColor{keyword.highlightColor.red(), keyword.highlightColor.green(), keyword.highlightColor.blue(), 1.0}));
  }
  // An empty replacement counts as no replacement and leaves the field unassigned.
  if (!keyword.replacementText.isEmpty()) record.replacementText = text(keyword.replacementText);
  record.isSensitive = keyword.isSensitive;
  return record;
}

// Shared by channel and group records and by the keyword lists. The list requests turn the absent
// value back into an empty list with `value_or`.
std::optional<std::vector<APIKeyword>> APIDataSourceBridge::makeAPIKeywords(const QList<Keyword>& keywords) {
  // Absent when there are none, never an empty list.
  if (keywords.isEmpty()) return std::nullopt;
  std::vector<APIKeyword> list;
  for (const auto& keyword : keywords) list.push_back(makeAPIKeyword(keyword));
  return list;
}

// Besides the channel's own settings, the record carries live state taken from the controller:
// selection, unseen entries and speech condition. It is therefore a snapshot and has to be built
// on the main thread.
APIChannel APIDataSourceBridge::makeAPIChannel(const CommunicationChannel& channel, const DataController& controller) {
  APIChannel record;
  record.id = idText(channel.id);
  record.name = text(channel.name);
  if (channel.color) record.color = text(ColorHex::format(*channel.color));
  // Any source other than a network one is reported as "local", including a kind added later.
  record.sourceType = std::holds_alternative<NetworkChannelSource>(channel.source) ? "network" : "local";
  if (channel.speechLocale) record.speechLocale = text(channel.speechLocale->identifier);
  record.typingEnabled = channel.typingEnabled;
  // The ID is wrapped in an optional so that having no selection simply compares unequal. Only the
  // channel's own ID counts: a channel whose group is selected is not marked as selected.
  record.isSelected = controller.selectedItemID() == std::optional<QUuid>(channel.id);
  // The cast lifts const so that the transcript can be reached; the counts are only read here. A
  // channel without an entry in the map has 0 unread.
  const auto& counts = const_cast<DataController&>(controller).transcript().entryService().unseenEntryCounts();
  record.unreadCount = counts.value(channel.id, 0);
  record.keywords = makeAPIKeywords(channel.keywords);
  if (const auto condition = controller.speechChannelCondition(channel.id)) {
    using Kind = SpeechChannelCondition::Kind;
    // A channel without a condition gets no state at all. There is no default case, so a new kind
    // needs its own word here or the state stays unassigned.
    switch (condition->kind) {
      case Kind::reconnecting: record.state = "reconnecting"; break;
      case Kind::waitingForDevice: record.state = "waitingForDevice"; break;
      case Kind::waitingForMemory: record.state = "waitingForMemory"; break;
      case Kind::noInput: record.state = "noInput"; break;
      case Kind::failed: record.state = "failed"; break;
    }
  }
  return record;
}

// Members are given as channel IDs, not as nested records; a client looks them up among the
// channels.
APIGroup APIDataSourceBridge::makeAPIGroup(const CommunicationGroup& group) {
  APIGroup record;
  record.id = idText(group.id);
  record.name = text(group.name);
  for (const auto& member : group.channels) record.channelIds.push_back(idText(member));
  record.shareOnNetwork = group.shareOnNetwork;
  record.keywords = makeAPIKeywords(group.keywords);
  return record;
}

// An item is either a channel or a group: `type` says which, and only the matching nested record
// is filled. The ID and name are repeated at the top so that a list can be shown without looking
// inside.
APICommunicationItem APIDataSourceBridge::makeAPICommunicationItem(const CommunicationItem& item,
                                                                    const DataController& dataController) {
  APICommunicationItem record;
  record.type = item.isChannel() ? "channel" : "group";
  record.id = idText(item.id());
  record.name = text(item.name());
  if (const auto* channel = item.channel()) record.channel = makeAPIChannel(*channel, dataController);
  if (const auto* group = item.group()) record.group = makeAPIGroup(*group);
  return record;
}

// Entries store only their channel's ID, so the name is looked up at the time of the request. It
// is the channel's present name, and it stays out when the active configuration no longer has that
// channel.
APITranscriptEntry APIDataSourceBridge::makeAPITranscriptEntry(const TranscriptEntry& entry,
                                                               const DataController& controller) {
  APITranscriptEntry record;
  record.id = idText(entry.id());
  record.channelId = idText(entry.channelID());
  if (const auto channel = controller.configuration().channel(entry.channelID())) {
    record.channelName = text(channel->name);
  }
  record.text = text(entry.text());
  switch (entry.source()) {
    case TranscriptEntrySource::audio: record.source = "audio"; break;
    case TranscriptEntrySource::typed: record.source = "typed"; break;
    case TranscriptEntrySource::automation: record.source = "automation"; break;
  }
  record.inProgress = entry.inProgress();
  record.hasBeenSeen = entry.hasBeenSeen();
  record.date = isoDate(entry.date());
  // The completion date, seen date and translation are copied only when the entry has them, which
  // also keeps the empty optionals from being dereferenced.
  if (entry.completeDate()) record.completeDate = isoDate(*entry.completeDate());
  if (entry.seenDate()) record.seenDate = isoDate(*entry.seenDate());
  if (entry.translatedText()) record.translatedText = text(*entry.translatedText());
  if (!entry.triggeredAutomations().isEmpty()) {
    // The optional list must be created before names are pushed through it; an entry that
    // triggered nothing leaves it absent.
    record.triggeredAutomations.emplace();
    for (const auto& automation : entry.triggeredAutomations()) record.triggeredAutomations->push_back(automation.name());
  }
  return record;
}

APISessionConfiguration APIDataSourceBridge::makeAPISessionConfiguration(const SessionConfiguration& configuration) {
  // Filled by position, so the values must keep the order of the record's fields: the ID and name,
  // then the counts of channels, automations and keywords. The first count covers groups too, as
  // they share the list with channels. The last field is left absent.
  return {idText(configuration.id()),         text(configuration.name()),
          configuration.channels().size(),    configuration.automations().size(),
          configuration.keywords().size(),    std::nullopt};
}

APIActivityEntry APIDataSourceBridge::makeAPIActivityEntry(const ActivityLogEntry& entry) {
  return {idText(entry.id), isoDate(entry.timestamp), text(rawValue(entry.category)), text(rawValue(entry.direction)),
          text(entry.summary)};
}

// Category and direction start empty and are filled by the two switches. The words are spelled out
// here instead of coming from `rawValue()`, so a change to the activity page's wording does not
// reach event listeners.
APIActivityEntry APIDataSourceBridge::makeActivityEvent(const ActivityLogEntry& entry) {
  APIActivityEntry record{idText(entry.id), isoDate(entry.timestamp), {}, {}, text(entry.summary)};
  switch (entry.category) {
    case ActivityLogEntry::Category::osc: record.category = "osc"; break;
    case ActivityLogEntry::Category::midi: record.category = "midi"; break;
    case ActivityLogEntry::Category::automation: record.category = "auto"; break;
    case ActivityLogEntry::Category::system: record.category = "system"; break;
  }
  switch (entry.direction) {
    case ActivityLogEntry::Direction::send: record.direction = "outbound"; break;
    case ActivityLogEntry::Direction::receive: record.direction = "inbound"; break;
    case ActivityLogEntry::Direction::internal: record.direction = "internal"; break;
  }
  return record;
}

// ---------------------------------------------------------------- status, items, channels, groups

namespace {

// The number counts milliseconds from the Unix epoch, so `Clock` has to count from the same epoch
// for the uptime to come out right.
APIStatusDocument::Clock::time_point statusUptimeStart(const QDateTime& startDate) {
  return APIStatusDocument::Clock::time_point(std::chrono::milliseconds(startDate.toMSecsSinceEpoch()));
}

// Everything of the status answer but its uptime.
APIStatus statusWithoutUptime(const DataController& dc, const BridgeServices& services) {
  // Reads the controller directly and so belongs on the main thread. What is read here is what
  // `publishStatus()` freezes: a new field means one more change after which it must be called
  // again.
  APIStatus record;
  record.version = services.appVersion.toStdString();
  record.platform = "Linux";
  record.activeConfigurationName = dc.configuration().name().toStdString();
  record.channelCount = dc.configuration().channels().size();
  // 0 means that no port is bound. The OSC and broadcast ports are instead left absent while their
  // settings are off.
  record.apiPort = dc.apiBoundPort().value_or(0);
  if (dc.oscServerConfiguration().isEnabled) record.oscPort = dc.oscServerConfiguration().receivePort;
  if (dc.networkSettings().enabled) record.networkBroadcastPort = dc.networkSettings().port;
  return record;
}

}  // namespace

void APIDataSourceBridge::publishStatus() {
  // The document is built before the lock is taken, so server threads wait only for the pointer to
  // be swapped. It is const because several threads may read it at once.
  auto document = std::make_shared<const APIStatusDocument>(statusWithoutUptime(dataController_, context_.services()),
                                                            statusUptimeStart(startDate_));
  std::lock_guard lock(statusMutex_);
  status_ = std::move(document);
}

std::shared_ptr<const APIStatusDocument> APIDataSourceBridge::publishedStatus() const {
  // The lock covers only the copying of the pointer. The caller's copy keeps its document alive
  // even if a newer one is published meanwhile.
  std::lock_guard lock(statusMutex_);
  return status_;
}

void APIDataSourceBridge::getStatus(Reply<APIStatus> reply) {
  // With a published document the reply is called at once on the calling thread, without touching
  // the controller.
  if (const auto published = publishedStatus()) return reply(published->record());
  onMain(std::move(reply), [this] {
    // Built for this one answer and not stored, so requests keep going through the main thread
    // until `publishStatus()` is called.
    return APIStatusDocument(statusWithoutUptime(dataController_, context_.services()), statusUptimeStart(startDate_))
        .record();
  });
}

void APIDataSourceBridge::listItems(Reply<std::vector<APICommunicationItem>> reply) {
  onMain(std::move(reply), [this] {
    std::vector<APICommunicationItem> list;
    // Despite its name, `channels()` holds groups as well, in one list, so both kinds are returned
    // in that list's order.
    for (const auto& item : dataController_.configuration().channels()) list.push_back(makeAPICommunicationItem(item, dataController_));
    return list;
  });
}

void APIDataSourceBridge::getItem(const std::string& id, Reply<std::optional<APICommunicationItem>> reply) {
  // The return type is spelled out because the lambda returns both `nullopt` and a record, from
  // which one type could not be deduced.
  onMain(std::move(reply), [this, id]() -> std::optional<APICommunicationItem> {
    const auto resolved = context_.resolveItem(id);
    if (!resolved) return std::nullopt;
    for (const auto& item : dataController_.configuration().channels()) {
      if (item.id() == *resolved) return makeAPICommunicationItem(item, dataController_);
    }
    return std::nullopt;
  });
}

void APIDataSourceBridge::getSelectedItem(Reply<std::optional<APICommunicationItem>> reply) {
  onMain(std::move(reply), [this]() -> std::optional<APICommunicationItem> {
    // The selection is stored as an ID, so the item still has to be found; an ID that matches no
    // item is answered like no selection.
    const auto& selected = dataController_.selectedItemID();
    if (!selected) return std::nullopt;
    for (const auto& item : dataController_.configuration().channels()) {
      if (item.id() == *selected) return makeAPICommunicationItem(item, dataController_);
    }
    return std::nullopt;
  });
}

void APIDataSourceBridge::listChannels(Reply<std::vector<APIChannel>> reply) {
  onMain(std::move(reply), [this] {
    std::vector<APIChannel> list;
    for (const auto& item : dataController_.configuration().channels()) {
      // `channel()` is null for a group, which is how groups are skipped.
      if (const auto* channel = item.channel()) list.push_back(makeAPIChannel(*channel, dataController_));
    }
    return list;
  });
}

void APIDataSourceBridge::getChannel(const std::string& id, Reply<std::optional<APIChannel>> reply) {
  onMain(std::move(reply), [this, id]() -> std::optional<APIChannel> {
    const auto resolved = context_.resolveChannel(id);
    if (!resolved) return std::nullopt;
    // Resolving yields only an ID, so the channel is fetched and checked separately before it is
    // dereferenced.
    const auto channel = dataController_.configuration().channel(*resolved);
    if (!channel) return std::nullopt;
    return makeAPIChannel(*channel, dataController_);
  });
}

void APIDataSourceBridge::getSelectedChannel(Reply<std::optional<APIChannel>> reply) {
  onMain(std::move(reply), [this]() -> std::optional<APIChannel> {
    const auto& selected = dataController_.selectedItemID();
    if (!selected) return std::nullopt;
    // The selection can also be a group, so the lookup may find no channel; the answer is then
    // empty rather than an error.
    const auto channel = dataController_.configuration().channel(*selected);
    if (!channel) return std::nullopt;
    return makeAPIChannel(*channel, dataController_);
  });
}

void APIDataSourceBridge::listChannelKeywords(const std::string& channelId,
                                              Reply<std::optional<std::vector<APIKeyword>>> reply) {
  onMain(std::move(reply), [this, channelId]() -> std::optional<std::vector<APIKeyword>> {
    const auto resolved = context_.resolveChannel(channelId);
    // An empty optional means that the channel was not found, which stays distinct from the empty
    // list of a channel without keywords.
    if (!resolved) return std::nullopt;
    const auto channel = dataController_.configuration().channel(*resolved);
    if (!channel) return std::nullopt;
    // An empty list here, where a channel record leaves its keywords out.
    return makeAPIKeywords(channel->keywords).value_or(std::vector<APIKeyword>());
  });
}

void APIDataSourceBridge::listGroups(Reply<std::vector<APIGroup>> reply) {
  onMain(std::move(reply), [this] {
    std::vector<APIGroup> list;
    for (const auto& item : dataController_.configuration().channels()) {
      if (const auto* group = item.group()) list.push_back(makeAPIGroup(*group));
    }
    return list;
  });
}

void APIDataSourceBridge::getGroup(const std::string& id, Reply<std::optional<APIGroup>> reply) {
  onMain(std::move(reply), [this, id]() -> std::optional<APIGroup> {
    const auto resolved = context_.resolveGroup(id);
    if (!resolved) return std::nullopt;
    for (const auto& item : dataController_.configuration().channels()) {
      // The null check comes before the ID comparison because `group()` is null for a channel
      // item.
      if (const auto* group = item.group(); group && group->id == *resolved) return makeAPIGroup(*group);
    }
    return std::nullopt;
  });
}

// ---------------------------------------------------------------- transcript reads

void APIDataSourceBridge::listTranscript(const std::optional<std::string>& channelId, const std::optional<Time>& since,
                                         int limit, int offset, Reply<APIPage<APITranscriptEntry>> reply) {
  // Works in two passes: the first collects pointers to the entries that pass the filters, the
  // second converts only those on the requested page.
  onMain(std::move(reply), [this, channelId, since, limit, offset] {
    std::optional<QUuid> channel;
    if (channelId) channel = context_.resolveChannel(*channelId);
    std::optional<qint64> sinceMs;
    if (since) {
      // Cut to whole milliseconds, the precision entry dates are compared in. The bound is
      // inclusive: an entry dated exactly at `since` is kept.
      sinceMs = std::chrono::duration_cast<std::chrono::milliseconds>(since->time_since_epoch()).count();
    }
    QList<TranscriptEntryPtr> matches;
    for (const auto& entry : dataController_.transcript().entries()) {
      if (channel && entry->channelID() != *channel) continue;
      if (sinceMs && entry->date().toMSecsSinceEpoch() < *sinceMs) continue;
      matches.append(entry);
    }
    APIPage<APITranscriptEntry> result;
    // Counted after filtering but before paging, so a client can work out how many pages there
    // are. With 120 matches, limit 50 and offset 100, the total is 120 and the page holds the last
    // 20.
    result.totalCount = matches.size();
    const auto [first, end] = page(matches.size(), limit, offset);
    for (qsizetype i = first; i < end; ++i) result.items.push_back(makeAPITranscriptEntry(*matches[i], dataController_));
    return result;
  });
}

void APIDataSourceBridge::getTranscriptEntry(const std::string& id,
                                             Reply<std::optional<APITranscriptEntry>> reply) {
  onMain(std::move(reply), [this, id]() -> std::optional<APITranscriptEntry> {
    const auto wanted = parseID(id);
    if (!wanted) return std::nullopt;
    // Searches the whole transcript, whichever channel an entry belongs to.
    for (const auto& entry : dataController_.transcript().entries()) {
      if (entry->id() == *wanted) return makeAPITranscriptEntry(*entry, dataController_);
    }
    return std::nullopt;
  });
}

// ---------------------------------------------------------------- keyword, automation, configuration reads

void APIDataSourceBridge::listKeywords(Reply<std::vector<APIKeyword>> reply) {
  onMain(std::move(reply), [this] {
    return makeAPIKeywords(dataController_.configuration().keywords()).value_or(std::vector<APIKeyword>());
  });
}

void APIDataSourceBridge::getKeyword(const std::string& id, Reply<std::optional<APIKeyword>> reply) {
  onMain(std::move(reply), [this, id]() -> std::optional<APIKeyword> {
    const auto wanted = parseID(id);
    if (!wanted) return std::nullopt;
    // Only the configuration's own keywords are searched; those of a channel or group are not
    // found here.
    for (const auto& keyword : dataController_.configuration().keywords()) {
      if (keyword.id == *wanted) return makeAPIKeyword(keyword);
    }
    return std::nullopt;
  });
}

void APIDataSourceBridge::listAutomations(Reply<std::vector<APIAutomation>> reply) {
  onMain(std::move(reply), [this] {
    std::vector<APIAutomation> list;
    for (const auto& message : dataController_.configuration().automations()) {
      // Automations are kept as messages, so each is converted twice: to the application's
      // automation, then to the API record.
      list.push_back(AutomationAPIConversion::makeAPIAutomation(automationFromMessage(message)));
    }
    return list;
  });
}

void APIDataSourceBridge::getAutomation(const std::string& id, Reply<std::optional<APIAutomation>> reply) {
  onMain(std::move(reply), [this, id]() -> std::optional<APIAutomation> {
    const auto resolved = context_.resolveAutomation(id);
    if (!resolved) return std::nullopt;
    for (const auto& message : dataController_.configuration().automations()) {
      // `resolved` is known to hold a value here, so comparing it without unwrapping cannot match
      // two missing IDs.
      if (foundationUUID(message.identifier()) == resolved) {
        return AutomationAPIConversion::makeAPIAutomation(automationFromMessage(message));
      }
    }
    return std::nullopt;
  });
}

void APIDataSourceBridge::listConfigurations(Reply<std::vector<APISessionConfiguration>> reply) {
  onMain(std::move(reply), [this] {
    std::vector<APISessionConfiguration> list;
    for (const auto& configuration : dataController_.configurations()) {
      list.push_back(makeAPISessionConfiguration(configuration));
    }
    return list;
  });
}

void APIDataSourceBridge::getActiveConfiguration(Reply<APISessionConfiguration> reply) {
  // There is always an active configuration to answer with, so this reply has no empty case.
  onMain(std::move(reply), [this] { return makeAPISessionConfiguration(dataController_.configuration()); });
}

// ---------------------------------------------------------------- audio

void APIDataSourceBridge::listAudioDevices(Reply<std::vector<APIAudioDevice>> reply) {
  onMain(std::move(reply), [this] {
    std::vector<APIAudioDevice> list;
    // The device service is an optional callable; without it the list is empty, and calling it
    // unchecked would fail.
    if (!context_.services().audioDevices) return list;
    for (const auto& device : context_.services().audioDevices()) {
      APIAudioDevice record{text(device.identifier), text(device.name), std::nullopt,
                             std::int64_t(device.inputChannels.size())};
      // An empty manufacturer is left absent instead of being sent as an empty string.
      if (!device.manufacturer.isEmpty()) record.manufacturer = text(device.manufacturer);
      list.push_back(record);
    }
    return list;
  });
}

void APIDataSourceBridge::listAudioChannels(const std::string& deviceId,
                                            Reply<std::optional<std::vector<APIAudioChannel>>> reply) {
  onMain(std::move(reply), [this, deviceId]() -> std::optional<std::vector<APIAudioChannel>> {
    // Without the device service the answer is the same as for an unknown device: an empty
    // optional. A known device without inputs gives an empty list.
    if (!context_.services().audioDevices) return std::nullopt;
    for (const auto& device : context_.services().audioDevices()) {
      // Device identifiers are plain text, not UUIDs, so the match is exact and case-sensitive.
      if (text(device.identifier) != deviceId) continue;
      std::vector<APIAudioChannel> list;
      for (const auto& channel : device.inputChannels) {
        APIAudioChannel record{channel.index, std::nullopt};
        // A channel without a name keeps its index and has no label.
        if (channel.name) record.label = text(*channel.name);
        list.push_back(record);
      }
      return list;
    }
    return std::nullopt;
  });
}

// ---------------------------------------------------------------- network and activity

void APIDataSourceBridge::getNetworkStatus(Reply<APINetworkStatus> reply) {
  // Does not use `onMain`, which replies as soon as its body returns: the subscribers arrive
  // through a callback. `self` is captured in both lambdas so that the bridge lives until then,
  // and the reply is moved from one to the next.
  auto self = shared_from_this();
  postToMain(guard_.data(), [self, reply = std::move(reply)]() mutable {
    if (!self->guard_) return;
    // The machines subscribed to this machine's channels right now.
    self->dataController_.sharingSubscribers([self, reply = std::move(reply)](const SharingSubscribers& subscribers) {
      // The settings are read when the subscribers arrive, not when the request came in, so both
      // parts of the answer belong to the same moment.
      const auto& settings = self->dataController_.networkSettings();
      reply(APINetworkStatus{settings.enabled, settings.port, subscribers.peers});
    });
  });
}

void APIDataSourceBridge::listActivity(int limit, int offset, Reply<APIPage<APIActivityEntry>> reply) {
  onMain(std::move(reply), [this, limit, offset] {
    APIPage<APIActivityEntry> result;
    // Without an activity log the answer is an empty page, not an error.
    if (!context_.services().activityLog) return result;
    const auto& entries = context_.services().activityLog->entries();
    // The total covers the whole log, not just this page; entries keep the order in which the log
    // holds them.
    result.totalCount = entries.size();
    const auto [first, end] = page(entries.size(), limit, offset);
    for (qsizetype i = first; i < end; ++i) result.items.push_back(makeAPIActivityEntry(entries[i]));
    return result;
  });
}

}  // namespace quorvel
