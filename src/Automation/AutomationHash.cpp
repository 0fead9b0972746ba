/*
 * Computes hashes for automations and their parts by folding one field after another into a
 * running seed. The hash of an automation calls those of its trigger and steps, a step calls that
 * of its action, and an action that of its payload. Where a value is a variant, its index goes in
 * first, so alternatives with no data, or with the same data, still differ. Equal values must hash
 * alike: a field that equality ignores must not be added here, while leaving out one that it
 * compares only costs collisions.
 */
#include "Automation/AutomationHash.h"

#include "CommonHelpers/CanonicalText.h"
#include "CommonHelpers/HashCombine.h"
#include "DocumentSchema/MessageEquality.h"

#include <QHashFunctions>

namespace quorvel {
namespace {

// -0.0 compares equal to 0, so both are hashed as 0.0.
std::size_t number(double value) { return std::hash<double>{}(value == 0 ? 0.0 : value); }
// The fixed seed 0 makes the result depend on the text alone.
std::size_t hashOf(const QString& value) { return ::qHash(value, 0); }
std::size_t uuid(const QUuid& value) { return ::qHash(value, 0); }

// Equal commands describe alike; their texts carry every stored number.
std::size_t midi(const MIDICommand& command) { return hashOf(command.description()); }

std::size_t osc(const OSCSend& send) {
  // A send without a destination starts from 1 in place of an id's hash.
  std::size_t seed = send.destinationID ? uuid(*send.destinationID) : 1;
  hashCombine(seed, qHash(send.message));
  return seed;
}

std::size_t oscTrigger(const OSCTrigger& trigger) {
  std::size_t seed = hashOf(trigger.addressPattern);
  // The count goes in before the filters, and each filter then adds its kind, so an integer range
  // 1 to 2 and a float range 1 to 2 contribute differently.
  hashCombine(seed, trigger.argumentFilters.size());
  for (const auto& filter : trigger.argumentFilters) {
    hashCombine(seed, filter.value.index());
    if (const auto* range = std::get_if<OSCArgumentFilter::Int32Range>(&filter.value)) {
      hashCombine(seed, std::hash<std::int32_t>{}(range->lower));
      hashCombine(seed, std::hash<std::int32_t>{}(range->upper));
    } else if (const auto* range = std::get_if<OSCArgumentFilter::Float32Range>(&filter.value)) {
      hashCombine(seed, number(range->lower));
      hashCombine(seed, number(range->upper));
    } else if (const auto* s = std::get_if<QString>(&filter.value)) {
      // Hashed in canonical form, so two spellings with the same canonical text give the same
      // hash.
      hashCombine(seed, hashOf(canonicalText(*s)));
    } else if (const auto* b = std::get_if<bool>(&filter.value)) {
      hashCombine(seed, std::size_t(*b));
    }
  }
  return seed;
}

}  // namespace

std::size_t qHash(const AutomationTarget& target, std::size_t seed) {
  hashCombine(seed, target.value.index());
  // At most one of these two matches; a target of another kind is told apart by its index alone.
  if (const auto* channel = std::get_if<AutomationTarget::Channel>(&target.value)) hashCombine(seed, uuid(channel->id));
  if (const auto* dynamic = std::get_if<AutomationTarget::Dynamic>(&target.value)) hashCombine(seed, hashOf(dynamic->name));
  return seed;
}

std::size_t qHash(const FlashWindowPayload& flash, std::size_t seed) {
  // The id counts too, so two flashes that look the same but have different ids normally hash
  // differently.
  hashCombine(seed, uuid(flash.id));
  hashCombine(seed, messageHash(flash.color));
  hashCombine(seed, std::hash<Clamped<std::int64_t>>{}(flash.repeats));
  hashCombine(seed, hashOf(flash.text));
  hashCombine(seed, number(flash.fontSize));
  hashCombine(seed, number(flash.duration));
  hashCombine(seed, number(flash.cooldownPeriod));
  hashCombine(seed, std::size_t(flash.mode));
  return seed;
}

std::size_t qHash(const HTTPRequestPayload& request, std::size_t seed) {
  hashCombine(seed, std::size_t(request.method));
  hashCombine(seed, hashOf(request.url));
  for (const auto& [name, value] : request.headers) {  // kept sorted, so order never counts
    hashCombine(seed, hashOf(name));
    hashCombine(seed, hashOf(value));
  }
  hashCombine(seed, hashOf(request.body));
  hashCombine(seed, number(request.timeout));
  return seed;
}

std::size_t qHash(const AutomationAction& action, std::size_t seed) {
  // For actions without data, such as showing or hiding the window, this index is all that
  // separates them; none of the branches below applies.
  hashCombine(seed, action.value.index());
  const auto& v = action.value;
  if (const auto* flash = std::get_if<FlashWindowPayload>(&v)) hashCombine(seed, qHash(*flash));
  else if (const auto* select = std::get_if<AutomationAction::SelectChannel>(&v)) hashCombine(seed, uuid(select->channelID));
  else if (const auto* clear = std::get_if<ClearTranscriptPayload>(&v)) hashCombine(seed, qHash(clear->target));
  else if (const auto* mark = std::get_if<MarkTranscriptAsReadPayload>(&v)) hashCombine(seed, qHash(mark->target));
  else if (const auto* command = std::get_if<MIDICommand>(&v)) hashCombine(seed, midi(*command));
  else if (const auto* send = std::get_if<OSCSend>(&v)) hashCombine(seed, osc(*send));
  else if (const auto* sendText = std::get_if<SendTextToChannelPayload>(&v)) {
    hashCombine(seed, qHash(sendText->target));
    hashCombine(seed, hashOf(sendText->templateText));
  } else if (const auto* request = std::get_if<HTTPRequestPayload>(&v)) hashCombine(seed, qHash(*request));
  return seed;
}

std::size_t qHash(const SequencedAutomationAction& step, std::size_t seed) {
  hashCombine(seed, uuid(step.id));
  hashCombine(seed, number(step.delay));
  hashCombine(seed, qHash(step.action));
  return seed;
}

std::size_t qHash(const MessageFilter& filter, std::size_t seed) {
  // The added 1 keeps an id whose hash is 0 apart from a filter without a channel, which
  // contributes 0.
  hashCombine(seed, filter.channelID ? uuid(*filter.channelID) + 1 : 0);
  hashCombine(seed, std::size_t(filter.keywords.size()));
  // Folded in list order, so the same keywords in another order normally give another hash.
  for (const auto& keyword : filter.keywords) hashCombine(seed, hashOf(keyword));
  hashCombine(seed, std::size_t(filter.triggerEarly));
  return seed;
}

std::size_t qHash(const AutomationTrigger& trigger, std::size_t seed) {
  hashCombine(seed, trigger.value.index());
  if (const auto* filter = trigger.message()) hashCombine(seed, qHash(*filter));
  else if (const auto* command = trigger.midi()) hashCombine(seed, midi(*command));
  else if (const auto* osc = trigger.osc()) hashCombine(seed, oscTrigger(*osc));
  else hashCombine(seed, hashOf(trigger.httpWebhook()->path));
  return seed;
}

std::size_t qHash(const Automation& automation, std::size_t seed) {
  hashCombine(seed, uuid(automation.id));
  hashCombine(seed, hashOf(automation.name));
  hashCombine(seed, std::size_t(automation.enable));
  hashCombine(seed, qHash(automation.trigger));
  // The number of steps goes in ahead of the steps, which are folded in the order they run.
  hashCombine(seed, automation.actions.size());
  for (const auto& step : automation.actions) hashCombine(seed, qHash(step));
  hashCombine(seed, std::size_t(automation.executionPolicy));
  return seed;
}

}  // namespace quorvel
