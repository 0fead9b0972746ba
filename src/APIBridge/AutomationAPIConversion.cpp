/*
 * Translates automations between the stored model and the records of the API, in both directions.
 * The makeAPI functions flatten each variant into a type name plus optional fields, and
 * makeAutomationTrigger and makeSequencedAction read such records back, returning a bad-request
 * error when a required field is missing or the type is unknown. Both take the stored version as
 * an optional pointer: when its type name matches, fields absent from the request keep their
 * stored values, otherwise defaults apply. The type names therefore link the two directions and
 * must agree. No state is kept between calls.
 */
#include "APIBridge/AutomationAPIConversion.h"

#include "ApplicationAPI/APITextRules.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Model/WebhookPath.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace quorvel {

namespace {

std::string toStdText(const QString& value) { return value.toStdString(); }
QString toQString(const std::string& value) { return QString::fromStdString(value); }

// Inherits from a set of lambdas and merges their call operators into one overload set, so
// std::visit picks the lambda that fits the alternative held.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Lets Overloaded{...} be written without template arguments, which could not be spelled out
// because closure types have no names.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

constexpr double kMaxFlashSeconds = 3600.0;

// The result converts to an APIResult of any value type, so the trigger and the action conversion
// can both return it directly.
tl::unexpected<APIError> bad(std::string message) { return tl::make_unexpected(APIError::badRequest(std::move(message))); }

}  // namespace

std::string AutomationAPIConversion::policyText(AutomationExecutionPolicy policy) {
  return policy == AutomationExecutionPolicy::ignoreIfRunning ? "ignoreIfRunning" : "cancelAndRestart";
}

// Exact, case-sensitive match with no error path: any other text, such as "IgnoreIfRunning", gives
// cancelAndRestart.
AutomationExecutionPolicy AutomationAPIConversion::policy(const std::string& text) {
  return text == "ignoreIfRunning" ? AutomationExecutionPolicy::ignoreIfRunning
                                   : AutomationExecutionPolicy::cancelAndRestart;
}

APIAutomation AutomationAPIConversion::makeAPIAutomation(const Automation& automation) {
  APIAutomation record;
  record.id = UuidRawValue::toStdString(automation.id);
  record.name = toStdText(automation.name);
  record.enabled = automation.enable;
  record.executionPolicy = policyText(automation.executionPolicy);
  record.trigger = makeAPIAutomationTrigger(automation.trigger);
  // The steps keep their order, but no step id is written to the record. Pairing an incoming
  // action with its stored step is therefore left to the caller of makeSequencedAction.
  for (const auto& step : automation.actions) record.actions.push_back(makeAPIAutomationAction(step));
  return record;
}

// Unset conditions are left out of the record rather than sent as empty values: a message filter
// with the keyword "go" and no channel yields type "message", keywords ["go"] and triggerEarly,
// without a channelId. For MIDI and OSC only the type is given.
APIAutomationTrigger AutomationAPIConversion::makeAPIAutomationTrigger(const AutomationTrigger& trigger) {
  APIAutomationTrigger record;
  std::visit(Overloaded{
                 [&](const MessageFilter& filter) {
                   record.type = "message";
                   if (filter.channelID) record.channelId = UuidRawValue::toStdString(*filter.channelID);
                   // An empty list is left absent. Written back over the same stored filter,
                   // absence keeps the stored list, which is empty as well, so the round trip
                   // changes nothing.
                   if (!filter.keywords.isEmpty()) {
                     record.keywords.emplace();
                     for (const auto& word : filter.keywords) record.keywords->push_back(toStdText(word));
                   }
                   record.triggerEarly = filter.triggerEarly;
                 },
                 [&](const MIDICommand&) { record.type = "midi"; },
                 [&](const OSCTrigger&) { record.type = "osc"; },
                 [&](const AutomationTrigger::HTTPWebhook& webhook) {
                   record.type = "httpWebhook";
                   record.path = toStdText(webhook.path);
                 },
             },
             trigger.value);
  return record;
}

// Every name here must equal the text tested in makeSequencedAction, which uses this function to
// decide whether a stored step is of the requested kind. There is no catch-all lambda, so a new
// action type does not compile until it is named here.
std::string AutomationAPIConversion::actionTypeName(const AutomationAction& action) {
  return std::visit(Overloaded{
                        [](const FlashWindowPayload&) -> std::string { return "flashWindow"; },
                        [](const AutomationAction::ShowWindow&) -> std::string { return "showWindow"; },
                        [](const AutomationAction::HideWindow&) -> std::string { return "hideWindow"; },
                        [](const AutomationAction::SelectChannel&) -> std::string { return "selectChannel"; },
                        [](const AutomationAction::SelectPreviousChannel&) -> std::string {
                          return "selectPreviousChannel";
                        },
                        [](const AutomationAction::SelectNextChannel&) -> std::string { return "selectNextChannel"; },
                        [](const AutomationAction::ScrollTranscriptUp&) -> std::string { return "scrollTranscriptUp"; },
                        [](const AutomationAction::ScrollTranscriptDown&) -> std::string {
                          return "scrollTranscriptDown";
                        },
                        [](const AutomationAction::ScrollTranscriptToCurrent&) -> std::string {
                          return "scrollTranscriptToCurrent";
                        },
                        [](const ClearTranscriptPayload&) -> std::string { return "clearTranscript"; },
                        [](const MarkTranscriptAsReadPayload&) -> std::string { return "markTranscriptAsRead"; },
                        [](const AutomationAction::IncreaseTranscriptFontSize&) -> std::string {
                          return "increaseTranscriptFontSize";
                        },
                        [](const AutomationAction::DecreaseTranscriptFontSize&) -> std::string {
                          return "decreaseTranscriptFontSize";
                        },
                        [](const MIDICommand&) -> std::string { return "midi"; },
                        [](const OSCSend&) -> std::string { return "osc"; },
                        [](const SendTextToChannelPayload&) -> std::string { return "sendTextToChannel"; },
                        [](const HTTPRequestPayload&) -> std::string { return "httpRequest"; },
                    },
                    action.value);
}

// Writes the form that parseActionTarget reads. A channel is written as its bare UUID; only a
// dynamic target carries a prefix, which keeps a dynamic name such as "all" distinct from the word
// itself.
std::string AutomationAPIConversion::formatActionTarget(const AutomationTarget& target) {
  return std::visit(Overloaded{
                        [](const AutomationTarget::All&) -> std::string { return "all"; },
                        [](const AutomationTarget::Selected&) -> std::string { return "selected"; },
                        [](const AutomationTarget::Channel& channel) -> std::string {
                          return UuidRawValue::toStdString(channel.id);
                        },
                        [](const AutomationTarget::Dynamic& dynamic) -> std::string {
                          return "dynamic:" + toStdText(dynamic.name);
                        },
                    },
                    target.value);
}

// Cannot fail: "ALL" gives all, "Dynamic:Stage" gives the dynamic name "Stage", a UUID gives that
// channel, and text that fits none of these falls back to all.
AutomationTarget AutomationAPIConversion::parseActionTarget(const std::string& value) {
  static const std::string kDynamic = "dynamic:";
  // The words are matched in any letter case; a channel name keeps its own.
  if (APITextRules::equalsIgnoringCase(value, "all")) return AutomationTarget::all();
  if (APITextRules::equalsIgnoringCase(value, "selected")) return AutomationTarget::selected();
  // The view's substr clamps to the length, so a shorter text such as "dyn" is compared whole and
  // simply does not match. After a match the value has at least the prefix's 8 characters, so
  // cutting it off cannot throw; "dynamic:" alone gives an empty name.
  if (APITextRules::equalsIgnoringCase(std::string_view(value).substr(0, kDynamic.size()), kDynamic)) {
    return AutomationTarget::dynamic(toQString(value.substr(kDynamic.size())));
  }
  if (const auto id = UuidRawValue::fromText(std::string_view(value))) return AutomationTarget::channel(*id);
  return AutomationTarget::all();
}

// Fills just the fields the action's type uses. The last lambda accepts every remaining
// alternative, so MIDI, OSC and the plain window, scroll and font steps give only a type and a
// delay. A new payload with fields of its own would land there without a compile error and lose
// them in the record.
APIAutomationAction AutomationAPIConversion::makeAPIAutomationAction(const SequencedAutomationAction& step) {
  APIAutomationAction record;
  record.type = actionTypeName(step.action);
  // Zero is left out, so a missing delay in a record that was read means no delay.
  if (step.delay > 0) record.delay = step.delay;
  std::visit(Overloaded{
                 [&](const FlashWindowPayload& flash) {
                   if (!flash.text.isEmpty()) record.text = toStdText(flash.text);
                   record.duration = flash.duration;
                   record.repeats = flash.repeats.value();
                 },
                 [&](const AutomationAction::SelectChannel& select) {
                   record.targetChannelId = UuidRawValue::toStdString(select.channelID);
                 },
                 [&](const ClearTranscriptPayload& clear) { record.target = formatActionTarget(clear.target); },
                 [&](const MarkTranscriptAsReadPayload& mark) { record.target = formatActionTarget(mark.target); },
                 [&](const SendTextToChannelPayload& send) {
                   record.text = toStdText(send.templateText);
                   record.target = formatActionTarget(send.target);
                 },
                 [&](const HTTPRequestPayload& http) {
                   record.method = toStdText(rawValue(http.method));
                   record.url = toStdText(http.url);
                   if (!http.headers.empty()) {
                     record.headers.emplace();
                     for (const auto& [name, value] : http.headers) (*record.headers)[toStdText(name)] = toStdText(value);
                   }
                   record.body = toStdText(http.body);
                   // A timeout of 30 is left out as the usual case. Written back over the same
                   // step, the missing field keeps the stored 30.
                   if (http.timeout != 30) record.timeout = http.timeout;
                 },
                 [&](const auto&) {},
             },
             step.action.value);
  return record;
}

// Builds the whole record just for its type, so that the trigger names are spelled in one place.
std::string AutomationAPIConversion::triggerTypeName(const AutomationTrigger& trigger) {
  return makeAPIAutomationTrigger(trigger).type;
}

// stored may be null, as for a new automation. If the request names another kind of trigger,
// nothing of the stored one is carried over.
APIResult<AutomationTrigger> AutomationAPIConversion::makeAutomationTrigger(const APIAutomationTrigger& trigger,
                                                                            const AutomationTrigger* stored) {
  const std::string& kind = trigger.type;
  const bool keep = stored && triggerTypeName(*stored) == kind;
  if (kind == "message") {
    // The dereference relies on keep: message() is only asked of a stored trigger whose type name
    // is "message".
    MessageFilter filter = keep ? *stored->message() : MessageFilter{};
    // A channel id that is no UUID means any channel.
    if (trigger.channelId) filter.channelID = UuidRawValue::fromText(std::string_view(*trigger.channelId));
    // A given list replaces the stored words as a whole, so an empty list clears them, while an
    // absent one leaves them alone.
    if (trigger.keywords) {
      filter.keywords.clear();
      for (const auto& word : *trigger.keywords) filter.keywords.append(toQString(word));
    }
    if (trigger.triggerEarly) filter.triggerEarly = *trigger.triggerEarly;
    return AutomationTrigger{filter};
  }
  // The API form carries no details of these two: they are kept, or the defaults for a new one.
  if (kind == "midi") {
    if (keep) return *stored;
    MIDICommand command;
    command.event = MIDIEvent::noteOn(0, 0, 0);
    return AutomationTrigger{command};
  }
  if (kind == "osc") {
    if (keep) return *stored;
    return AutomationTrigger{OSCTrigger{QStringLiteral("/*"), {}}};
  }
  if (kind == "httpWebhook") {
    // A stored webhook survives only if no path is given. Otherwise a missing path and one that
    // normalises to nothing both end up as an empty string, so the single check below refuses
    // both, even when a stored path exists.
    if (!trigger.path && keep) return *stored;
    const QString normalized = trigger.path ? normalizedWebhookPath(toQString(*trigger.path)) : QString();
    if (normalized.isEmpty()) return bad("httpWebhook requires a non-empty 'path'");
    return AutomationTrigger{AutomationTrigger::HTTPWebhook{normalized}};
  }
  return bad("Unknown trigger type: " + kind);
}

APIResult<SequencedAutomationAction> AutomationAPIConversion::makeSequencedAction(
    const APIAutomationAction& action, const SequencedAutomationAction* stored) {
  const std::string& kind = action.type;
  // The stored step this one updates, when it is of the same kind.
  const SequencedAutomationAction* kept = stored && actionTypeName(stored->action) == kind ? stored : nullptr;
  // Returns the stored payload of the fallback's type, or the fallback when there is no stored
  // step of this kind. The branches below start from it and then overwrite only the fields that
  // were sent.
  auto keptPayload = [&]<typename T>(T fallback) -> T {
    if (kept) {
      if (const auto* payload = std::get_if<T>(&kept->action.value)) return *payload;
    }
    return fallback;
  };

  SequencedAutomationAction step;
  // An updated step keeps its identity; if the kind changed, kept is null and the step counts as a
  // new one.
  if (kept) step.id = kept->id;
  // The request wins, then the stored delay, then 0. With 1.5 stored, an absent delay gives 1.5
  // and an explicit 0 gives 0.
  step.delay = action.delay.value_or(kept ? kept->delay : 0);
  auto target = [&](AutomationTarget fallback) -> AutomationTarget {
    return action.target ? parseActionTarget(*action.target) : fallback;
  };

  if (kind == "flashWindow") {
    FlashWindowPayload flash = keptPayload(FlashWindowPayload{});
    // Bounded like a flash asked for directly, so a stored action cannot flash for ever.
    if (action.duration) flash.duration = std::min(*action.duration, kMaxFlashSeconds);
    if (action.text) flash.text = toQString(*action.text);
    if (action.repeats) flash.repeats = *action.repeats;
    step.action.value = flash;
  } else if (kind == "showWindow") {
    step.action.value = AutomationAction::ShowWindow{};
  } else if (kind == "hideWindow") {
    step.action.value = AutomationAction::HideWindow{};
  } else if (kind == "selectPreviousChannel") {
    step.action.value = AutomationAction::SelectPreviousChannel{};
  } else if (kind == "selectNextChannel") {
    step.action.value = AutomationAction::SelectNextChannel{};
  } else if (kind == "scrollTranscriptUp") {
    step.action.value = AutomationAction::ScrollTranscriptUp{};
  } else if (kind == "scrollTranscriptDown") {
    step.action.value = AutomationAction::ScrollTranscriptDown{};
  } else if (kind == "scrollTranscriptToCurrent") {
    step.action.value = AutomationAction::ScrollTranscriptToCurrent{};
  } else if (kind == "increaseTranscriptFontSize") {
    step.action.value = AutomationAction::IncreaseTranscriptFontSize{};
  } else if (kind == "decreaseTranscriptFontSize") {
    step.action.value = AutomationAction::DecreaseTranscriptFontSize{};
  } else if (kind == "selectChannel") {
    // Only an absent id falls back to the stored channel. An id that was sent but is no UUID is
    // refused, unlike in a message trigger, where it means any channel.
    if (!action.targetChannelId && kept) {
      step.action.value = kept->action.value;
    } else {
      const auto id =
          action.targetChannelId ? UuidRawValue::fromText(std::string_view(*action.targetChannelId)) : std::nullopt;
      if (!id) return bad("selectChannel requires a valid targetChannelId");
      step.action.value = AutomationAction::SelectChannel{*id};
    }
  } else if (kind == "clearTranscript") {
    // The target is chosen in three stages: the one sent, else the stored one, else all.
    // markTranscriptAsRead does the same, while sendTextToChannel ends at the selected channel.
    step.action.value = ClearTranscriptPayload{target(keptPayload(ClearTranscriptPayload{AutomationTarget::all()}).target)};
  } else if (kind == "markTranscriptAsRead") {
    step.action.value =
        MarkTranscriptAsReadPayload{target(keptPayload(MarkTranscriptAsReadPayload{AutomationTarget::all()}).target)};
  } else if (kind == "sendTextToChannel") {
    SendTextToChannelPayload send =
        keptPayload(SendTextToChannelPayload{AutomationTarget::selected(), QStringLiteral("{value}")});
    send.target = target(send.target);
    if (action.text) send.templateText = toQString(*action.text);
    step.action.value = send;
  } else if (kind == "httpRequest") {
    HTTPRequestPayload http = keptPayload(HTTPRequestPayload{});
    // A new request step must name a url. An update may omit it to keep the stored one, but an
    // empty url is refused in either case.
    if (!kept || action.url) {
      if (!action.url || action.url->empty()) return bad("httpRequest requires a non-empty 'url'");
      http.url = toQString(*action.url);
    }
    // Letter case does not matter, so "post" gives POST. The list below admits five methods and
    // turns anything else into GET, even a name that httpMethod itself recognises.
    if (action.method) {
      const QString upper = toQString(*action.method).toUpper();
      http.method = httpMethod(upper).value_or(HTTPMethod::get);
      if (upper != QLatin1String("GET") && upper != QLatin1String("POST") && upper != QLatin1String("PUT") &&
          upper != QLatin1String("PATCH") && upper != QLatin1String("DELETE")) {
        http.method = HTTPMethod::get;
      }
    }
    // Headers are replaced as a whole, not merged: a stored header missing from the sent map is
    // gone afterwards.
    if (action.headers) {
      http.headers.clear();
      for (const auto& [name, value] : *action.headers) http.headers[toQString(name)] = toQString(value);
    }
    if (action.body) http.body = toQString(*action.body);
    if (action.timeout) http.timeout = *action.timeout;
    step.action.value = http;
  } else if ((kind == "midi" || kind == "osc") && kept) {
    // Written back as read: the API form carries none of their details, so they stay as stored.
    step.action.value = kept->action.value;
  } else {
    // Also reached by "midi" and "osc" without a stored step of the same kind. Such steps can be
    // kept through the API but not created, whereas triggers of these kinds get defaults.
    return bad("Unknown action type: " + kind);
  }
  return step;
}

}  // namespace quorvel
