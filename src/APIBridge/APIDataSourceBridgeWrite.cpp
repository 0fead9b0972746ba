#include "APIBridge/APIDataSourceBridge.h"

#include "APIBridge/AutomationAPIConversion.h"
#include "APIBridge/RequestBody.h"
#include "Automation/AutomationConversion.h"
#include "Automation/AutomationNotifications.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Data/ConfigurationImport.h"
#include "Data/ConfigurationImportRun.h"
#include "Data/DataController.h"
#include "DocumentSchema/MessageCodec.h"
#include "DocumentSchema/PlatformConversions.h"
#include "Model/ConfigurationConversion.h"
#include "Model/ConfigurationLimits.h"

#include <QByteArray>
#include <QTimer>

#include <limits>
#include <set>

namespace quorvel {

namespace {

QString toQText(const std::string& value) { return QString::fromStdString(value); }
std::optional<QUuid> parseWriteID(const std::string& value) { return UuidRawValue::fromText(std::string_view(value)); }

tl::unexpected<APIError> notFound() { return tl::make_unexpected(APIError::notFound("Not found")); }
tl::unexpected<APIError> refused(const APIError& error) { return tl::make_unexpected(error); }

qsizetype indexOfAutomation(const SessionConfiguration& configuration, const QUuid& id) {
  const auto& automations = configuration.automations();
  for (qsizetype i = 0; i < automations.size(); ++i) {
    if (foundationUUID(automations[i].identifier()) == id) return i;
  }
  return -1;
}

QVColor colorMessage(const RgbaColor& color) {
  QVColor message;
  message.set_red(color.red);
  message.set_green(color.green);
  message.set_blue(color.blue);
  message.set_alpha(color.alpha);
  return message;
}

QList<QUuid> parseMembers(const std::vector<std::string>& texts) {
  QList<QUuid> members;
  for (const auto& member : texts) {
    if (const auto id = parseWriteID(member)) members.append(*id);
  }
  return members;
}

// A port the settings can hold; anything else is refused.
std::optional<APIError> checkPort(const std::optional<std::int64_t>& port, const char* key, std::int64_t lowest) {
  if (port && (*port < lowest || *port > 65535)) {
    return APIError::badRequest(std::string("'") + key + "' must be between " + std::to_string(lowest) +
                                " and 65535");
  }
  return std::nullopt;
}

// A keyword made from a create request, or an edited copy of `keyword` for an update.
APIResult<Keyword> keywordFromBody(const APIRecord& json, Keyword keyword, bool requireText) {
  RequestBody body(json);
  const auto keywordText = body.string("text");
  const auto highlight = body.boolean("shouldHighlight");
  const auto color = body.string("highlightColor");
  const auto replacement = body.string("replacementText");
  const auto sensitive = body.boolean("isSensitive");
  if (body.error()) return refused(*body.error());
  if (requireText && !keywordText) return refused(APIError::badRequest("'text' is required"));
  if (keywordText) keyword.text = toQText(*keywordText);
  if (highlight) keyword.shouldHighlight = *highlight;
  if (color) {
    if (const auto parsed = APIDataSourceBridge::colorFromHex(*color)) keyword.highlightColor = colorMessage(*parsed);
  }
  if (replacement) keyword.replacementText = toQText(*replacement);
  if (sensitive) keyword.isSensitive = *sensitive;
  return keyword;
}

// Why one more item cannot be added, when the configuration holds all it may.
std::optional<APIError> refusalWhenFull(const SessionConfiguration& configuration) {
  const auto count = configuration.channels().size() + 1;
  if (ConfigurationLimits::itemsFit(count)) return std::nullopt;
  return APIError::conflict(ConfigurationLimits::tooManyItemsText(count).toStdString());
}

}  // namespace

// ---------------------------------------------------------------- channels and groups

void APIDataSourceBridge::createChannel(const APIRecord& json, RecordResult reply) {
  onMain(std::move(reply), [this, json]() -> APIResult<APIRecord> {
    RequestBody body(json);
    const auto name = body.string("name");
    const auto color = body.string("color");
    const auto locale = body.string("speechLocale");
    const auto typing = body.boolean("typingEnabled");
    if (body.error()) return refused(*body.error());
    if (!name) return refused(APIError::badRequest("'name' is required"));

    CommunicationChannel channel(QUuid::createUuid());
    channel.name = toQText(*name);
    if (color) channel.color = colorFromHex(*color);
    if (locale) channel.speechLocale = LocaleIdentifier{toQText(*locale)};
    if (typing) channel.typingEnabled = *typing;

    auto copy = dataController_.configuration();
    if (auto full = refusalWhenFull(copy)) return refused(*full);
    copy.add(channel);
    dataController_.setConfiguration(std::move(copy));
    return makeAPIChannel(channel, dataController_);
  });
}

void APIDataSourceBridge::updateChannel(const std::string& id, const APIRecord& json, RecordResult reply) {
  onMain(std::move(reply), [this, id, json]() -> APIResult<APIRecord> {
    RequestBody body(json);
    const auto name = body.string("name");
    const auto color = body.string("color");
    const auto locale = body.string("speechLocale");
    const auto typing = body.boolean("typingEnabled");
    if (body.error()) return refused(*body.error());

    const auto resolved = resolveChannel(id);
    if (!resolved) return notFound();
    auto copy = dataController_.configuration();
    const auto index = copy.indexOf(*resolved);
    if (index < 0 || !copy.channels()[index].isChannel()) return notFound();

    auto item = copy.channels()[index];
    auto& channel = *item.channel();
    if (name) channel.name = toQText(*name);
    if (color) channel.color = colorFromHex(*color);
    if (body.isNull("color")) channel.color.reset();
    if (locale) channel.speechLocale = LocaleIdentifier{toQText(*locale)};
    if (typing) channel.typingEnabled = *typing;
    const CommunicationChannel changed = channel;
    copy.replaceItem(index, std::move(item));
    dataController_.setConfiguration(std::move(copy));
    return makeAPIChannel(changed, dataController_);
  });
}

void APIDataSourceBridge::deleteChannel(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id]() -> APIResult<void> {
    const auto resolved = resolveChannel(id);
    if (!resolved) return notFound();
    auto copy = dataController_.configuration();
    const auto index = copy.indexOf(*resolved);
    if (index < 0) return notFound();
    auto items = copy.channels();
    items.removeAt(index);
    copy.setChannels(std::move(items));
    dataController_.setConfiguration(std::move(copy));
    return {};
  });
}

void APIDataSourceBridge::deleteGroup(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id]() -> APIResult<void> {
    const auto resolved = resolveGroup(id);
    if (!resolved) return notFound();
    auto copy = dataController_.configuration();
    // A network group takes its managed member channels along: none is left behind.
    if (!copy.removeGroup(*resolved)) return notFound();
    dataController_.setConfiguration(std::move(copy));
    return {};
  });
}

void APIDataSourceBridge::createGroup(const APIRecord& json, RecordResult reply) {
  onMain(std::move(reply), [this, json]() -> APIResult<APIRecord> {
    RequestBody body(json);
    const auto name = body.string("name");
    const auto members = body.strings("channelIds");
    const auto share = body.boolean("shareOnNetwork");
    if (body.error()) return refused(*body.error());
    if (!name) return refused(APIError::badRequest("'name' is required"));

    CommunicationGroup group(QUuid::createUuid());
    group.name = toQText(*name);
    if (members) group.channels = parseMembers(*members);
    if (share) group.shareOnNetwork = *share;

    auto copy = dataController_.configuration();
    if (auto full = refusalWhenFull(copy)) return refused(*full);
    copy.add(group);
    dataController_.setConfiguration(std::move(copy));
    return storedGroupRecord(group.id, members);
  });
}

void APIDataSourceBridge::updateGroup(const std::string& id, const APIRecord& json, RecordResult reply) {
  onMain(std::move(reply), [this, id, json]() -> APIResult<APIRecord> {
    RequestBody body(json);
    const auto name = body.string("name");
    const auto members = body.strings("channelIds");
    const auto share = body.boolean("shareOnNetwork");
    if (body.error()) return refused(*body.error());

    const auto resolved = resolveGroup(id);
    if (!resolved) return notFound();
    auto copy = dataController_.configuration();
    const auto index = copy.indexOf(*resolved);
    if (index < 0 || !copy.channels()[index].isGroup()) return notFound();

    auto item = copy.channels()[index];
    auto& group = *item.group();
    if (name) group.name = toQText(*name);
    if (members) group.channels = parseMembers(*members);
    if (share) group.shareOnNetwork = *share;
    const QUuid changed = group.id;
    copy.replaceItem(index, std::move(item));
    dataController_.setConfiguration(std::move(copy));
    return storedGroupRecord(changed, members);
  });
}

APIResult<APIRecord> APIDataSourceBridge::storedGroupRecord(const QUuid& id,
                                                            const std::optional<std::vector<std::string>>& asked) const {
  const auto& stored = dataController_.configuration();
  const auto index = stored.indexOf(id);
  if (index < 0 || !stored.channels()[index].isGroup()) return notFound();
  const CommunicationGroup& group = *stored.channels()[index].group();
  APIRecord record = makeAPIGroup(group);
  qsizetype leftOut = 0;
  for (const auto& text : asked.value_or(std::vector<std::string>{})) {
    const auto member = parseWriteID(text);
    if (!member || !group.channels.contains(*member)) ++leftOut;
  }
  if (const auto note = ConfigurationImport::membersLeftOutNote(leftOut)) record["note"] = note->toStdString();
  return record;
}

void APIDataSourceBridge::reorderItems(const std::vector<std::string>& ids, Done reply) {
  onMain(std::move(reply), [this, ids]() -> APIResult<void> {
    QList<QUuid> parsed;
    for (const auto& id : ids) {
      if (const auto uuid = parseWriteID(id)) parsed.append(*uuid);
    }
    if (std::size_t(parsed.size()) < ids.size()) {
      return refused(APIError::badRequest("All IDs must be valid UUID strings"));
    }
    const QSet<QUuid> distinct(parsed.begin(), parsed.end());
    if (std::size_t(distinct.size()) != ids.size()) {
      return refused(APIError::badRequest("IDs must not contain duplicates"));
    }
    auto copy = dataController_.configuration();
    QSet<QUuid> existing;
    for (const auto& item : copy.channels()) existing.insert(item.id());
    if (existing != distinct) {
      return refused(APIError::badRequest("IDs must include every existing item exactly once"));
    }
    QList<CommunicationItem> ordered;
    for (const auto& id : parsed) {
      const auto index = copy.indexOf(id);
      if (index < 0) return notFound();
      ordered.append(copy.channels()[index]);
    }
    copy.setChannels(std::move(ordered));
    dataController_.setConfiguration(std::move(copy));
    return {};
  });
}

void APIDataSourceBridge::selectChannel(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id]() -> APIResult<void> {
    const auto resolved = resolveItem(id);
    if (!resolved || dataController_.configuration().indexOf(*resolved) < 0) return notFound();
    dataController_.setSelectedItemID(*resolved);
    return {};
  });
}

namespace {

// The item `step` places from the selected one, cycling; none for an empty list.
std::optional<qsizetype> cycledIndex(const SessionConfiguration& configuration, const std::optional<QUuid>& selected,
                                     int step) {
  const qsizetype count = configuration.channels().size();
  if (count == 0) return std::nullopt;
  const qsizetype current = selected ? configuration.indexOf(*selected) : -1;
  if (current < 0) return step > 0 ? 0 : count - 1;
  return (current + step + count) % count;
}

}  // namespace

void APIDataSourceBridge::selectNextChannel(Reply<APIResult<std::optional<APIRecord>>> reply) {
  onMain(std::move(reply), [this]() -> APIResult<std::optional<APIRecord>> {
    const auto index = cycledIndex(dataController_.configuration(), dataController_.selectedItemID(), 1);
    if (!index) return std::optional<APIRecord>();
    const auto item = dataController_.configuration().channels()[*index];
    dataController_.setSelectedItemID(item.id());
    return std::optional<APIRecord>(makeAPICommunicationItem(item));
  });
}

void APIDataSourceBridge::selectPreviousChannel(Reply<APIResult<std::optional<APIRecord>>> reply) {
  onMain(std::move(reply), [this]() -> APIResult<std::optional<APIRecord>> {
    const auto index = cycledIndex(dataController_.configuration(), dataController_.selectedItemID(), -1);
    if (!index) return std::optional<APIRecord>();
    const auto item = dataController_.configuration().channels()[*index];
    dataController_.setSelectedItemID(item.id());
    return std::optional<APIRecord>(makeAPICommunicationItem(item));
  });
}

void APIDataSourceBridge::sendText(const std::string& channelId, const std::string& text, Done reply) {
  onMain(std::move(reply), [this, channelId, text]() -> APIResult<void> {
    const auto resolved = resolveChannel(channelId);
    if (!resolved || !dataController_.configuration().channel(*resolved)) return notFound();
    auto entry =
        TranscriptEntry::create(TranscriptEntrySource::typed, QDateTime::currentDateTimeUtc(), toQText(text), *resolved);
    // The path typed text takes: a finished entry with its completion time, so auto-clear
    // and everything else that waits for finished entries treat it alike.
    dataController_.transcript().appendFinished(entry);
    return {};
  });
}

// ---------------------------------------------------------------- keywords

void APIDataSourceBridge::createKeyword(const APIRecord& json, RecordResult reply) {
  onMain(std::move(reply), [this, json]() -> APIResult<APIRecord> {
    auto keyword = keywordFromBody(json, Keyword(), true);
    if (!keyword) return refused(keyword.error());
    auto copy = dataController_.configuration();
    auto keywords = copy.keywords();
    keywords.append(*keyword);
    copy.setKeywords(std::move(keywords));
    dataController_.setConfiguration(std::move(copy));
    return makeAPIKeyword(*keyword);
  });
}

void APIDataSourceBridge::updateKeyword(const std::string& id, const APIRecord& json, RecordResult reply) {
  onMain(std::move(reply), [this, id, json]() -> APIResult<APIRecord> {
    const auto wanted = parseWriteID(id);
    if (!wanted) return notFound();
    auto copy = dataController_.configuration();
    auto keywords = copy.keywords();
    for (qsizetype i = 0; i < keywords.size(); ++i) {
      if (keywords[i].id != *wanted) continue;
      auto changed = keywordFromBody(json, keywords[i], false);
      if (!changed) return refused(changed.error());
      keywords[i] = *changed;
      copy.setKeywords(std::move(keywords));
      dataController_.setConfiguration(std::move(copy));
      return makeAPIKeyword(*changed);
    }
    return notFound();
  });
}

void APIDataSourceBridge::deleteKeyword(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id]() -> APIResult<void> {
    const auto wanted = parseWriteID(id);
    if (!wanted) return notFound();
    auto copy = dataController_.configuration();
    auto keywords = copy.keywords();
    if (keywords.removeIf([&](const Keyword& k) { return k.id == *wanted; }) == 0) return notFound();
    copy.setKeywords(std::move(keywords));
    dataController_.setConfiguration(std::move(copy));
    return {};
  });
}

void APIDataSourceBridge::addChannelKeyword(const std::string& channelId, const APIRecord& json, RecordResult reply) {
  onMain(std::move(reply), [this, channelId, json]() -> APIResult<APIRecord> {
    const auto resolved = resolveChannel(channelId);
    if (!resolved) return notFound();
    auto copy = dataController_.configuration();
    const auto index = copy.indexOf(*resolved);
    if (index < 0 || !copy.channels()[index].isChannel()) return notFound();
    auto keyword = keywordFromBody(json, Keyword(), true);
    if (!keyword) return refused(keyword.error());
    auto item = copy.channels()[index];
    item.channel()->keywords.append(*keyword);
    copy.replaceItem(index, std::move(item));
    dataController_.setConfiguration(std::move(copy));
    return makeAPIKeyword(*keyword);
  });
}

void APIDataSourceBridge::removeChannelKeyword(const std::string& channelId, const std::string& keywordId,
                                               Done reply) {
  onMain(std::move(reply), [this, channelId, keywordId]() -> APIResult<void> {
    const auto resolved = resolveChannel(channelId);
    if (!resolved) return notFound();
    const auto wanted = parseWriteID(keywordId);
    if (!wanted) return notFound();
    auto copy = dataController_.configuration();
    const auto index = copy.indexOf(*resolved);
    if (index < 0 || !copy.channels()[index].isChannel()) return notFound();
    auto item = copy.channels()[index];
    if (item.channel()->keywords.removeIf([&](const Keyword& k) { return k.id == *wanted; }) == 0) return notFound();
    copy.replaceItem(index, std::move(item));
    dataController_.setConfiguration(std::move(copy));
    return {};
  });
}

// ---------------------------------------------------------------- automations

namespace {

// Applies the given fields of a create or update request to a stored automation; the
// trigger is converted before the actions, and nothing is returned changed on an error.
APIResult<QVAutomation> applyAutomationBody(const APIRecord& json, QVAutomation message) {
  RequestBody body(json);
  const auto name = body.string("name");
  const auto enabled = body.boolean("enabled");
  const auto policy = body.string("executionPolicy");
  const auto trigger = body.object("trigger");
  const auto actions = body.objects("actions");
  if (body.error()) return refused(*body.error());

  // What the API form does not show is taken from the stored automation: the step at the same
  // place, when it is of the same kind, and a trigger of the same kind.
  const Automation stored = automationFromMessage(message);
  std::optional<AutomationTrigger> convertedTrigger;
  if (trigger) {
    auto converted = AutomationAPIConversion::makeAutomationTrigger(*trigger, &stored.trigger);
    if (!converted) return refused(converted.error());
    convertedTrigger = std::move(*converted);
  }
  std::optional<std::vector<SequencedAutomationAction>> steps;
  if (actions) {
    steps.emplace();
    for (std::size_t i = 0; i < actions->size(); ++i) {
      const SequencedAutomationAction* was = i < stored.actions.size() ? &stored.actions[i] : nullptr;
      auto step = AutomationAPIConversion::makeSequencedAction((*actions)[i], was);
      if (!step) return refused(step.error());
      steps->push_back(std::move(*step));
    }
  }

  if (name) message.set_name(*name);
  if (enabled) message.set_enable(*enabled);
  if (policy) {
    message.set_execution_policy(AutomationAPIConversion::policy(*policy) == AutomationExecutionPolicy::ignoreIfRunning
                                     ? QVAutomation::EXECUTION_POLICY_IGNORE_IF_RUNNING
                                     : QVAutomation::EXECUTION_POLICY_CANCEL_AND_RESTART);
  }
  if (convertedTrigger) *message.mutable_trigger() = makeTriggerMessage(*convertedTrigger);
  if (steps) {
    message.clear_actions();
    for (const auto& step : *steps) {
      auto* stored = message.add_actions();
      stored->set_delay(step.delay);
      *stored->mutable_action() = makeActionMessage(step.action);
    }
  }
  return message;
}

}  // namespace

void APIDataSourceBridge::createAutomation(const APIRecord& json, RecordResult reply) {
  onMain(std::move(reply), [this, json]() -> APIResult<APIRecord> {
    RequestBody body(json);
    const auto name = body.string("name");
    const bool hasTrigger = body.has("trigger");
    if (body.error()) return refused(*body.error());
    if (!name) return refused(APIError::badRequest("'name' is required"));
    if (!hasTrigger) return refused(APIError::badRequest("'trigger' is required"));

    Automation fresh;
    fresh.actions.clear();
    auto message = applyAutomationBody(json, makeAutomationMessage(fresh));
    if (!message) return refused(message.error());
    auto copy = dataController_.configuration();
    auto automations = copy.automations();
    automations.append(*message);
    copy.setAutomations(std::move(automations));
    dataController_.setConfiguration(std::move(copy));
    return AutomationAPIConversion::makeAPIAutomation(automationFromMessage(*message));
  });
}

void APIDataSourceBridge::updateAutomation(const std::string& id, const APIRecord& json, RecordResult reply) {
  onMain(std::move(reply), [this, id, json]() -> APIResult<APIRecord> {
    const auto resolved = resolveAutomation(id);
    if (!resolved) return notFound();
    auto copy = dataController_.configuration();
    const auto index = indexOfAutomation(copy, *resolved);
    if (index < 0) return notFound();
    auto message = applyAutomationBody(json, copy.automations()[index]);
    if (!message) return refused(message.error());
    auto automations = copy.automations();
    automations[index] = *message;
    copy.setAutomations(std::move(automations));
    dataController_.setConfiguration(std::move(copy));
    return AutomationAPIConversion::makeAPIAutomation(automationFromMessage(*message));
  });
}

void APIDataSourceBridge::deleteAutomation(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id]() -> APIResult<void> {
    const auto resolved = resolveAutomation(id);
    if (!resolved) return notFound();
    auto copy = dataController_.configuration();
    auto automations = copy.automations();
    if (automations.removeIf([&](const QVAutomation& a) { return foundationUUID(a.identifier()) == resolved; }) == 0) {
      return notFound();
    }
    copy.setAutomations(std::move(automations));
    dataController_.setConfiguration(std::move(copy));
    return {};
  });
}

void APIDataSourceBridge::setAutomationEnabled(const std::string& id, bool enabled, RecordResult reply) {
  onMain(std::move(reply), [this, id, enabled]() -> APIResult<APIRecord> {
    const auto resolved = resolveAutomation(id);
    if (!resolved) return notFound();
    auto copy = dataController_.configuration();
    const auto index = indexOfAutomation(copy, *resolved);
    if (index < 0) return notFound();
    auto automations = copy.automations();
    automations[index].set_enable(enabled);
    copy.setAutomations(std::move(automations));
    dataController_.setConfiguration(std::move(copy));
    const auto after = indexOfAutomation(dataController_.configuration(), *resolved);
    if (after < 0) return notFound();
    return AutomationAPIConversion::makeAPIAutomation(
        automationFromMessage(dataController_.configuration().automations()[after]));
  });
}

void APIDataSourceBridge::triggerAutomation(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id]() -> APIResult<void> {
    const auto resolved = resolveAutomation(id);
    if (!resolved) return notFound();
    const auto index = indexOfAutomation(dataController_.configuration(), *resolved);
    if (index < 0) return notFound();
    if (services_.runAutomation) {
      services_.runAutomation(automationFromMessage(dataController_.configuration().automations()[index]),
                              std::nullopt);
    }
    return {};
  });
}

void APIDataSourceBridge::triggerWebhook(const std::string& path, const std::optional<std::string>& body,
                                         const std::string& method, const APIQuery& query, Done reply) {
  onMain(std::move(reply), [this, path, body, method, query]() -> APIResult<void> {
    WebhookAutomationEvent request;
    request.path = toQText(path);
    if (body) request.body = toQText(*body);
    request.method = toQText(method);
    for (const auto& [key, value] : query) request.queryParameters[toQText(key)] = toQText(value);
    if (!services_.triggerWebhook || services_.triggerWebhook(request) == 0) {
      return refused(APIError::notFound("No automation registered for webhook path: " + path));
    }
    return {};
  });
}

// ---------------------------------------------------------------- configurations

void APIDataSourceBridge::createConfiguration(const std::string& name, RecordResult reply) {
  onMain(std::move(reply), [this, name]() -> APIResult<APIRecord> {
    SessionConfiguration configuration(QUuid::createUuid(), toQText(name), {}, {}, {});
    dataController_.modifyConfigurations(
        [&](QList<SessionConfiguration>& list) { list.append(configuration); });
    return makeAPISessionConfiguration(configuration);
  });
}

void APIDataSourceBridge::updateConfiguration(const std::string& id, const std::string& name, RecordResult reply) {
  onMain(std::move(reply), [this, id, name]() -> APIResult<APIRecord> {
    const auto resolved = resolveConfiguration(id);
    if (!resolved) return notFound();
    const auto& saved = dataController_.configurations();
    qsizetype index = -1;
    for (qsizetype i = 0; i < saved.size(); ++i) {
      if (saved[i].id() == *resolved) {
        index = i;
        break;
      }
    }
    if (index < 0) return notFound();
    auto list = saved;
    list[index].setName(toQText(name));
    dataController_.setConfigurations(std::move(list));
    if (dataController_.configuration().id() == *resolved && dataController_.configuration().name() != toQText(name)) {
      auto active = dataController_.configuration();
      active.setName(toQText(name));
      dataController_.setConfiguration(std::move(active));
    }
    return makeAPISessionConfiguration(dataController_.configurations()[index]);
  });
}

void APIDataSourceBridge::deleteConfiguration(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id]() -> APIResult<void> {
    const auto resolved = resolveConfiguration(id);
    if (!resolved) return notFound();
    if (dataController_.configuration().id() == *resolved) {
      return refused(APIError::conflict("Cannot delete the active configuration"));
    }
    auto list = dataController_.configurations();
    if (list.removeIf([&](const SessionConfiguration& c) { return c.id() == *resolved; }) == 0) return notFound();
    dataController_.setConfigurations(std::move(list));
    return {};
  });
}

void APIDataSourceBridge::activateConfiguration(const std::string& id, RecordResult reply) {
  onMain(std::move(reply), [this, id]() -> APIResult<APIRecord> {
    const auto resolved = resolveConfiguration(id);
    if (!resolved) return notFound();
    for (const auto& configuration : dataController_.configurations()) {
      if (configuration.id() != *resolved) continue;
      const SessionConfiguration chosen = configuration;
      dataController_.setConfiguration(chosen);
      return makeAPISessionConfiguration(chosen);
    }
    return notFound();
  });
}

void APIDataSourceBridge::importConfiguration(const std::string& base64Data, const std::optional<std::string>& name,
                                              RecordResult reply) {
  // Answered after the last slice; a quit before it appends nothing and leaves the call unanswered,
  // as any call the closing server drops.
  auto self = shared_from_this();
  postToMain(guard_.data(), [self, base64Data, name, reply = std::move(reply)]() mutable {
    if (!self->guard_) return;
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64Data),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
      reply(refused(APIError::badRequest("Invalid base64 data")));
      return;
    }
    std::optional<QString> newName;
    if (name) newName = toQText(*name);
    ConfigurationImportRun::start(
        self->dataController_, [data = *decoded, newName] { return ConfigurationImport::decode(data, newName); },
        [reply = std::move(reply)](const ConfigurationImportRun::Result& prepared) {
          if (!prepared) {
            reply(refused(APIError::other(prepared.error().description().toStdString())));
            return;
          }
          APIRecord record = makeAPISessionConfiguration(prepared->configuration);
          if (const auto note = prepared->note()) record["note"] = note->toStdString();
          reply(std::move(record));
        });
  });
}

void APIDataSourceBridge::exportConfiguration(const std::string& id, RecordResult reply) {
  onMain(std::move(reply), [this, id]() -> APIResult<APIRecord> {
    const auto resolved = resolveConfiguration(id);
    if (!resolved) return notFound();
    for (const auto& configuration : dataController_.configurations()) {
      if (configuration.id() != *resolved) continue;
      auto json = MessageCodec::encodeJson(makeConfigurationMessage(configuration));
      if (!json) return refused(APIError::other(json.error().description().toStdString()));
      APIRecord record;
      record["name"] = configuration.name().toStdString();
      record["data"] = QByteArray::fromStdString(*json).toBase64().toStdString();
      return record;
    }
    return notFound();
  });
}

// ---------------------------------------------------------------- transcript

void APIDataSourceBridge::clearTranscript(const std::optional<std::string>& channelId, Done reply) {
  onMain(std::move(reply), [this, channelId]() -> APIResult<void> {
    if (!channelId) {
      dataController_.clearAllTranscripts();
      return {};
    }
    const auto resolved = resolveChannel(*channelId);
    if (!resolved) return notFound();
    dataController_.clearTranscript(*resolved);
    return {};
  });
}

void APIDataSourceBridge::markTranscriptRead(const std::optional<std::string>& channelId, Done reply) {
  onMain(std::move(reply), [this, channelId]() -> APIResult<void> {
    if (!channelId) {
      dataController_.transcript().markAllSeen();
      return {};
    }
    const auto resolved = resolveChannel(*channelId);
    if (!resolved) return notFound();
    dataController_.markTranscriptSeen(*resolved);
    return {};
  });
}

// ---------------------------------------------------------------- windows

APIResult<void> APIDataSourceBridge::flashWindow(const APIRecord& values) const {
  RequestBody body(values);
  const auto duration = body.number("duration");
  const auto flashText = body.string("text");
  const auto repeats = body.integer("repeats");
  if (body.error()) return refused(*body.error());
  FlashWindowPayload flash;
  // Bounded so no request can make a flash the windows cannot show.
  if (duration) flash.duration = std::clamp(*duration, 0.0, 3600.0);
  if (flashText) flash.text = toQText(*flashText);
  if (repeats) flash.repeats = *repeats;
  if (auto* notifications = services_.notifications.data()) emit notifications->flashWindowAction(flash);
  return {};
}

void APIDataSourceBridge::performFlashWindow(const APIRecord& flash, Done reply) {
  onMain(std::move(reply), [this, flash]() -> APIResult<void> { return flashWindow(flash); });
}

void APIDataSourceBridge::performAction(const std::string& action, Done reply) {
  onMain(std::move(reply), [this, action]() -> APIResult<void> {
    // A plain name, or a JSON object naming the action under "action" with the flash values.
    std::string name = action;
    APIRecord values = APIRecord::object();
    if (!action.empty() && action.front() == '{') {
      values = APIRecord::parse(action, nullptr, false);
      if (values.is_discarded() || !values.is_object()) return refused(APIError::badRequest("Invalid action"));
      RequestBody body(values);
      name = body.string("action").value_or("");
      if (body.error()) return refused(*body.error());
      values.erase("action");
    }
    if (name == "flashWindow") return flashWindow(values);
    using Signal = void (AutomationNotifications::*)();
    static const std::map<std::string, Signal> kSignals = {
        {"showWindow", &AutomationNotifications::showWindowAction},
        {"hideWindow", &AutomationNotifications::hideWindowAction},
        {"increaseFontSize", &AutomationNotifications::increaseFontSizeAction},
        {"increaseFont", &AutomationNotifications::increaseFontSizeAction},
        {"decreaseFontSize", &AutomationNotifications::decreaseFontSizeAction},
        {"decreaseFont", &AutomationNotifications::decreaseFontSizeAction},
        {"scrollUp", &AutomationNotifications::scrollTranscriptUpAction},
        {"scrollDown", &AutomationNotifications::scrollTranscriptDownAction},
        {"scrollToCurrent", &AutomationNotifications::scrollTranscriptCurrentAction},
    };
    const auto found = kSignals.find(name);
    if (found == kSignals.end()) return refused(APIError::badRequest("Unknown action: " + name));
    if (auto* notifications = services_.notifications.data()) emit(notifications->*(found->second))();
    return {};
  });
}

// ---------------------------------------------------------------- OSC

namespace {

APIRecord makeAPIOSCDestination(const OSCDestination& destination) {
  APIRecord record;
  record["id"] = UuidRawValue::toStdString(destination.id);
  record["name"] = destination.name.toStdString();
  record["host"] = destination.host.toStdString();
  record["port"] = destination.port;
  record["isEnabled"] = destination.isEnabled;
  return record;
}

APIRecord makeAPIOSCServerHalf(const OscServerStatus::Half& half) {
  APIRecord record;
  record["isEnabled"] = half.isEnabled;
  record["isListening"] = half.isListening;
  if (!half.error.isEmpty()) record["error"] = half.error.toStdString();
  return record;
}

APIRecord makeAPIOSCServer(const OSCServerConfiguration& configuration, const OscServerStatus& status) {
  APIRecord record;
  record["isEnabled"] = configuration.isEnabled;
  record["receivePort"] = configuration.receivePort;
  record["isListening"] = status.isListening();
  record["isStarting"] = status.isStarting;
  record["udp"] = makeAPIOSCServerHalf(status.udp);
  record["tcp"] = makeAPIOSCServerHalf(status.tcp);
  return record;
}

// The whole text as a decimal integer (optional sign, digits only) within the type.
template <typename Int>
std::optional<Int> decimal(const std::string& value) {
  const auto parsed = parseDecimalInteger(QString::fromStdString(value));
  if (!parsed || *parsed < std::numeric_limits<Int>::min() || *parsed > std::numeric_limits<Int>::max()) {
    return std::nullopt;
  }
  return Int(*parsed);
}

std::optional<OSCArgument> oscArgument(const std::string& type, const std::string& value) {
  if (type == "int") {
    if (const auto parsed = decimal<std::int32_t>(value)) return OSCArgument::int32(*parsed);
    return std::nullopt;
  }
  if (type == "float") {
    if (value.empty() || std::isspace(static_cast<unsigned char>(value.front())) || value.front() == '\0') {
      return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromStdString(value);
    bool ok = false;
    const float parsed = QLocale::c().toFloat(QString::fromStdString(value), &ok);
    if (!ok) {
      char* end = nullptr;
      const float fallback = std::strtof(bytes.constData(), &end);
      if (end != bytes.constData() + bytes.size()) return std::nullopt;
      return OSCArgument::float32(fallback);
    }
    return OSCArgument::float32(parsed);
  }
  if (type == "string") return OSCArgument::string(QString::fromStdString(value));
  if (type == "bool") return OSCArgument::boolean(value == "true" || value == "1");
  return std::nullopt;
}

}  // namespace

void APIDataSourceBridge::getOSCServer(Reply<APIRecord> reply) {
  onMain(std::move(reply), [this] {
    return makeAPIOSCServer(dataController_.oscServerConfiguration(), dataController_.oscServerStatus());
  });
}

void APIDataSourceBridge::updateOSCServer(const APIRecord& json, RecordResult reply) {
  auto self = shared_from_this();
  postToMain(guard_.data(), [self, json, reply = std::move(reply)]() mutable {
    if (!self->guard_) return;
    RequestBody body(json);
    const auto enabled = body.boolean("isEnabled");
    const auto port = body.integer("receivePort");
    if (body.error()) return reply(refused(*body.error()));
    if (auto error = checkPort(port, "receivePort", 1)) return reply(refused(*error));
    auto& dataController = self->dataController_;
    auto configuration = dataController.oscServerConfiguration();
    if (enabled) configuration.isEnabled = *enabled;
    if (port) configuration.receivePort = std::uint16_t(*port);
    dataController.setOscServerConfiguration(configuration);
    // The answer tells what the settings opened, so it waits for the start's outcome; a start
    // that takes longer is answered as starting.
    // Neither waiter keeps the bridge or the reply alive past the answer: both may outlive it.
    auto pending = std::make_shared<RecordResult>(std::move(reply));
    auto* timer = new QTimer(self->guard_.data());
    timer->setSingleShot(true);
    auto answer = [weak = std::weak_ptr<APIDataSourceBridge>(self), pending, configuration, timer = QPointer<QTimer>(timer)] {
      if (timer) timer->deleteLater();
      auto bridge = weak.lock();
      if (!*pending || !bridge || !bridge->guard_) return;
      std::exchange(*pending, {})(makeAPIOSCServer(configuration, bridge->dataController_.oscServerStatus()));
    };
    QObject::connect(timer, &QTimer::timeout, timer, answer);
    timer->start(kOscServerStartWait);
    dataController.whenOscServerApplied(timer, answer);
  });
}

void APIDataSourceBridge::listOSCDestinations(Reply<APIRecord> reply) {
  onMain(std::move(reply), [this] {
    auto list = APIRecord::array();
    for (const auto& destination : dataController_.oscDestinations()) {
      list.push_back(makeAPIOSCDestination(destination));
    }
    return list;
  });
}

void APIDataSourceBridge::getOSCDestination(const std::string& id, Reply<std::optional<APIRecord>> reply) {
  onMain(std::move(reply), [this, id]() -> std::optional<APIRecord> {
    const auto resolved = resolveOSCDestination(id);
    if (!resolved) return std::nullopt;
    for (const auto& destination : dataController_.oscDestinations()) {
      if (destination.id == *resolved) return makeAPIOSCDestination(destination);
    }
    return std::nullopt;
  });
}

void APIDataSourceBridge::createOSCDestination(const APIRecord& json, RecordResult reply) {
  onMain(std::move(reply), [this, json]() -> APIResult<APIRecord> {
    RequestBody body(json);
    const auto name = body.string("name");
    const auto host = body.string("host");
    const auto port = body.integer("port");
    const auto enabled = body.boolean("isEnabled");
    if (body.error()) return refused(*body.error());
    if (!name || !host || !port) return refused(APIError::badRequest("'name', 'host' and 'port' are required"));
    if (auto error = checkPort(port, "port", 1)) return refused(*error);
    OSCDestination destination;
    destination.name = toQText(*name);
    destination.host = toQText(*host);
    destination.port = std::uint16_t(*port);
    destination.isEnabled = enabled.value_or(true);
    auto list = dataController_.oscDestinations();
    list.append(destination);
    dataController_.setOscDestinations(std::move(list));
    return makeAPIOSCDestination(destination);
  });
}

void APIDataSourceBridge::updateOSCDestination(const std::string& id, const APIRecord& json, RecordResult reply) {
  onMain(std::move(reply), [this, id, json]() -> APIResult<APIRecord> {
    RequestBody body(json);
    const auto name = body.string("name");
    const auto host = body.string("host");
    const auto port = body.integer("port");
    const auto enabled = body.boolean("isEnabled");
    if (body.error()) return refused(*body.error());
    if (auto error = checkPort(port, "port", 1)) return refused(*error);
    const auto resolved = resolveOSCDestination(id);
    if (!resolved) return notFound();
    auto list = dataController_.oscDestinations();
    for (auto& destination : list) {
      if (destination.id != *resolved) continue;
      if (name) destination.name = toQText(*name);
      if (host) destination.host = toQText(*host);
      if (port) destination.port = std::uint16_t(*port);
      if (enabled) destination.isEnabled = *enabled;
      const OSCDestination changed = destination;
      dataController_.setOscDestinations(std::move(list));
      return makeAPIOSCDestination(changed);
    }
    return notFound();
  });
}

void APIDataSourceBridge::deleteOSCDestination(const std::string& id, Done reply) {
  onMain(std::move(reply), [this, id]() -> APIResult<void> {
    const auto resolved = resolveOSCDestination(id);
    if (!resolved) return notFound();
    auto list = dataController_.oscDestinations();
    if (list.removeIf([&](const OSCDestination& d) { return d.id == *resolved; }) == 0) return notFound();
    dataController_.setOscDestinations(std::move(list));
    return {};
  });
}

void APIDataSourceBridge::sendOSC(const APIRecord& json, Done reply) {
  onMain(std::move(reply), [this, json]() -> APIResult<void> {
    RequestBody body(json);
    const auto destination = body.string("destinationId");
    const auto address = body.string("addressPattern");
    const auto arguments = body.objects("arguments");
    if (body.error()) return refused(*body.error());
    OSCSend send;
    if (destination) {
      // A send to nowhere is not "sent".
      send.destinationID = resolveOSCDestination(*destination);
      if (!send.destinationID) return refused(APIError::notFound("OSC destination not found"));
    }
    send.message.addressPattern = toQText(address.value_or(""));
    for (const auto& argument : arguments.value_or(std::vector<APIRecord>{})) {
      RequestBody fields(argument);
      const auto type = fields.string("type");
      const auto value = fields.string("value");
      if (!type || !value || fields.error()) continue;
      if (auto converted = oscArgument(*type, *value)) send.message.arguments.push_back(std::move(*converted));
    }
    if (services_.sendOSC) {
      // Read the destinations when the send runs, as the engine's own sends do.
      postToMain(guard_.data(), [self = shared_from_this(), send] {
        if (self->guard_ && self->services_.sendOSC) self->services_.sendOSC(send, self->dataController_.oscDestinations());
      });
    }
    return {};
  });
}

// ---------------------------------------------------------------- MIDI

void APIDataSourceBridge::listMIDIDevices(Reply<APIRecord> reply) {
  if (!services_.midiEndpoints) {
    reply(APIRecord::array());
    return;
  }
  services_.midiEndpoints([reply = std::move(reply)](std::vector<MidiEndpoint> inputs, std::vector<MidiEndpoint> outputs) {
    std::set<std::int32_t> inputIDs, outputIDs, all;
    for (const auto& e : inputs) inputIDs.insert(e.uniqueID);
    for (const auto& e : outputs) outputIDs.insert(e.uniqueID);
    all.insert(inputIDs.begin(), inputIDs.end());
    all.insert(outputIDs.begin(), outputIDs.end());
    std::vector<MidiEndpoint> search = inputs;
    search.insert(search.end(), outputs.begin(), outputs.end());
    auto list = APIRecord::array();
    for (const auto id : all) {
      for (const auto& endpoint : search) {
        if (endpoint.uniqueID != id) continue;
        APIRecord record;
        record["id"] = std::to_string(id);
        record["name"] = endpoint.displayName.toStdString();
        record["isInput"] = inputIDs.count(id) > 0;
        record["isOutput"] = outputIDs.count(id) > 0;
        list.push_back(std::move(record));
        break;
      }
    }
    reply(std::move(list));
  });
}

void APIDataSourceBridge::sendMIDI(const APIRecord& json, Done reply) {
  onMain(std::move(reply), [this, json]() -> APIResult<void> {
    RequestBody body(json);
    const auto device = body.string("deviceId");
    const auto type = body.string("type").value_or("");
    const auto channel = body.integer("channel").value_or(0);
    const auto note = body.integer("note").value_or(0);
    const auto velocity = body.integer("velocity").value_or(0);
    const auto controller = body.integer("controller").value_or(0);
    const auto value = body.integer("value").value_or(0);
    const auto program = body.integer("program").value_or(0);
    if (body.error()) return refused(*body.error());

    MIDICommand command;
    if (device && !device->empty()) {
      if (const auto id = decimal<std::int32_t>(*device)) command.device = MIDIDeviceIdentifier{*id, QString()};
    }
    if (type == "noteOn") {
      command.event = MIDIEvent::noteOn(channel, note, velocity);
    } else if (type == "noteOff") {
      command.event = MIDIEvent::noteOff(channel, note, velocity);
    } else if (type == "controlChange") {
      command.event = MIDIEvent::controlChange(channel, controller, MIDIControlChange::Set{value});
    } else if (type == "programChange") {
      command.event = MIDIEvent::programChange(channel, program);
    } else {
      return refused(APIError::badRequest("Unknown MIDI type: " + type));
    }
    if (services_.sendMIDI) {
      postToMain(guard_.data(), [self = shared_from_this(), command] {
        if (self->services_.sendMIDI) self->services_.sendMIDI(command);
      });
    }
    return {};
  });
}

}  // namespace quorvel
