// OSC messages as the automation engine receives them: decoded from a packet and matched by the
// automations manager against a realistic list of automations (captures, wildcards, classes,
// choices, any depth, argument filters, a disabled and a broken pattern). Every trigger that
// matches has its captures filled into the kinds of action text the executor sends on (text,
// URL, header, OSC argument). With bit 0 of the first byte set, the rest is instead a pattern
// a person or an import gave, a NUL, and an address to match it against.
#include "Automation/AutomationsManager.h"
#include "Support/QuietLogs.h"
#include "Automation/OSCAddressPattern.h"
#include "Automation/Placeholders.h"
#include "Automation/TriggerMatching.h"
#include "Control/OSCCodec.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace quorvel;

namespace {

Automation oscAutomation(QString pattern, std::vector<OSCArgumentFilter> filters, bool enabled = true) {
  Automation automation = Automation::makeNew();
  automation.name = pattern;
  automation.enable = enabled;
  automation.trigger = AutomationTrigger{OSCTrigger{std::move(pattern), std::move(filters)}};
  automation.actions.clear();
  automation.actions.push_back(
      {QUuid::createUuid(), 0, {SendTextToChannelPayload{AutomationTarget::selected(), "Cue {n} from {address}"}}});
  return automation;
}

std::vector<Automation> automations() {
  using Filter = OSCArgumentFilter;
  std::vector<Automation> list{
      oscAutomation("/cue/{n}", {Filter{Filter::Int32Range{1, 99}}}),
      oscAutomation("/cue/{n}/go", {}),
      oscAutomation("/channel/{channel}/text", {Filter{QString("fire")}, Filter{Filter::Any{}}}),
      oscAutomation("/mixer/*/fader", {Filter{Filter::Float32Range{0.0f, 1.0f}}}),
      oscAutomation("/scene/[0-9]", {}),
      oscAutomation("/light/?/on", {Filter{true}}),
      oscAutomation("/x/[!abc]*/{a,b}", {}),
      oscAutomation("/show/**", {}),
      oscAutomation("/a.b+(c)|d^$", {}),
      oscAutomation("/{first}/{second}/{first}", {}),
      oscAutomation("/cue/[z-a]", {}),  // cannot be compiled: matches only its own text
      oscAutomation("/off/{n}", {}, false),
      oscAutomation("*", {Filter{Filter::Any{}}, Filter{Filter::Int32Range{-5, 5}}}),
  };
  Automation webhook = Automation::makeNew();
  webhook.trigger = AutomationTrigger{AutomationTrigger::HTTPWebhook{"cue"}};
  list.push_back(webhook);
  return list;
}

AutomationsManager& manager() {
  static AutomationsManager* shared = [] {
    fuzz::quietLogs();
    auto* made = new AutomationsManager({});
    made->setAutomationList(automations());
    return made;
  }();
  return *shared;
}

const QString kText = QStringLiteral("{n} {channel} {value} {raw} {arg1} {arg2} {1} {address} {first}{second}");
const QString kURL = QStringLiteral("http://127.0.0.1:8080/cue/{n}/{channel}?v={value}&a={arg1}#{raw}");
const QString kHeader = QStringLiteral("Bearer {value}{n}");

// What the executor does with a match: fills the action texts with the captures.
void fillActions(const OSCMessage& message, const OSCAddressPattern& pattern, const OSCTrigger& trigger) {
  auto captured = matchOscTrigger(trigger, pattern, message);
  if (!captured) return;
  const std::optional<AutomationEvent> event{OSCAutomationEvent{message, "127.0.0.1", 9000, std::move(*captured)}};
  (void)resolvePlaceholders(kText, event);
  const auto url = resolveURLTemplate(kURL, event);
  if (url && !url->startsWith(QStringLiteral("http://127.0.0.1:8080/cue/"))) std::abort();  // a value left its place
  const QString header = resolveHeaderValue(kHeader, event);
  if (header.contains(QLatin1Char('\r')) || header.contains(QLatin1Char('\n')) || header.contains(QChar(0))) std::abort();
  (void)resolvingPlaceholders(OSCArgument::string(kText), event);
}

void matchPacket(const char* data, std::size_t size) {
  const auto messages = OSCCodec::decodePacket(data, size);
  if (!messages) return;
  auto& engine = manager();
  static const std::vector<std::pair<OSCTrigger, OSCAddressPattern>> triggers = [] {
    std::vector<std::pair<OSCTrigger, OSCAddressPattern>> made;
    for (const auto& automation : automations()) {
      if (const auto* trigger = automation.trigger.osc()) made.emplace_back(*trigger, OSCAddressPattern(trigger->addressPattern));
    }
    return made;
  }();
  for (const auto& message : *messages) {
    engine.handleOSCMessage({message, QStringLiteral("127.0.0.1"), 9000});
    for (const auto& [trigger, pattern] : triggers) fillActions(message, pattern, trigger);
  }
}

void matchPattern(const char* data, std::size_t size) {
  const QByteArray bytes(data, qsizetype(size));
  const auto split = bytes.indexOf('\0');
  const QString patternText = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
  const QString address = split < 0 ? QStringLiteral("/cue/1") : QString::fromUtf8(bytes.mid(split + 1));
  const OSCAddressPattern pattern(patternText);
  const auto captured = pattern.match(address);
  // Every pattern matches its own text, without captures; one that cannot be compiled matches
  // nothing else.
  const auto own = pattern.match(patternText);
  if (!own || !own->named.empty() || !own->positional.empty()) std::abort();
  if (pattern.error() && captured && address != patternText) std::abort();
  OSCMessage message;
  message.addressPattern = address;
  fillActions(message, pattern, OSCTrigger{patternText, {}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* rest = reinterpret_cast<const char*>(data) + 1;
  if (data[0] & 1) {
    matchPattern(rest, size - 1);
  } else {
    matchPacket(rest, size - 1);
  }
  return 0;
}
