/*
 * Answers placeholder names with text from the event that fired a run. valueFor picks one lookup
 * by the kind of event held, and a name without a match gives none, not an empty string.
 * isPlaceholderName judges a name without needing an event. Both read numbers through
 * parseDecimalInteger, so they accept the same spellings.
 */
#include "Automation/AutomationEvent.h"

#include <QStringList>

#include <limits>

namespace quorvel {
namespace {

std::optional<QString> midiValue(const MIDIAutomationEvent& event, const QString& name) {
  // Tested before the kind of event, so note off and program change answer this name too, though
  // no other.
  if (name == QLatin1String("raw")) return event.command.description();
  const auto& value = event.command.event.value;
  if (const auto* on = std::get_if<MIDINoteOn>(&value)) {
    if (name == QLatin1String("note")) return QString::number(on->note.value());
    if (name == QLatin1String("channel")) return QString::number(on->channel.value());
    if (name == QLatin1String("velocity") || name == QLatin1String("value")) return QString::number(on->velocity.value());
    return std::nullopt;
  }
  if (const auto* change = std::get_if<MIDIControlChange>(&value)) {
    if (name == QLatin1String("value")) return controlChangeValueDescription(change->value);
  }
  return std::nullopt;
}

std::optional<QString> oscValue(const OSCAutomationEvent& event, const QString& name) {
  const auto& arguments = event.message.arguments;
  if (name == QLatin1String("address")) return event.message.addressPattern;
  if (name == QLatin1String("value")) {
    // Ends the lookup, so a capture called "value" is not consulted.
    if (arguments.empty()) return std::nullopt;
    return arguments.front().stringValue();
  }
  if (name == QLatin1String("raw")) {
    QStringList parts;
    for (const auto& argument : arguments) parts << argument.description();
    return event.message.addressPattern + QLatin1Char(' ') + parts.join(QLatin1Char(' '));
  }
  if (name.startsWith(QLatin1String("arg"))) {
    // "arg2" parses to 2 and gives arguments[1]. The lower bound must stay: 0 would pass the size
    // test and then index out of range. Numbers outside the list go on to the captures.
    if (auto n = parseDecimalInteger(name.mid(3)); n && *n >= 1 && std::uint64_t(*n) <= arguments.size())
      return arguments[std::size_t(*n - 1)].stringValue();
  }
  // Captures come after the fixed names, which hide them, and a capture named "1" wins over
  // position 1.
  if (auto it = event.captured.named.find(name); it != event.captured.named.end()) return it->second;
  if (auto n = parseDecimalInteger(name)) {
    if (auto it = event.captured.positional.find(*n); it != event.captured.positional.end()) return it->second;
  }
  return std::nullopt;
}

std::optional<QString> messageValue(const MessageAutomationEvent& event, const QString& name) {
  if (name == QLatin1String("value") || name == QLatin1String("raw")) return event.text;
  if (name == QLatin1String("source.channel")) return event.channelName;
  return std::nullopt;
}

std::optional<QString> webhookValue(const WebhookAutomationEvent& event, const QString& name) {
  if (name == QLatin1String("value") || name == QLatin1String("body")) return event.body;
  if (name == QLatin1String("method")) return event.method;
  if (name == QLatin1String("path")) return event.path;
  // The prefix is six characters long, so "query.who" looks up "who".
  if (name.startsWith(QLatin1String("query."))) {
    if (auto it = event.queryParameters.find(name.mid(6)); it != event.queryParameters.end()) return it->second;
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> AutomationEvent::valueFor(const QString& name) const {
  // The cases follow the order of alternatives in Value and must change with it.
  switch (value.index()) {
    case 0: return midiValue(std::get<0>(value), name);
    case 1: return oscValue(std::get<1>(value), name);
    case 2: return messageValue(std::get<2>(value), name);
    default: return webhookValue(std::get<3>(value), name);
  }
}

bool AutomationEvent::isPlaceholderName(const QString& name) {
  static const QStringList fixed{"value", "raw", "address", "note", "channel", "velocity",
                                 "source.channel", "body", "method", "path"};
  if (fixed.contains(name)) return true;
  if (name.startsWith(QLatin1String("query."))) return true;
  // Only the spelling counts: "arg99" passes however many arguments an event carries.
  if (name.startsWith(QLatin1String("arg")) && parseDecimalInteger(name.mid(3))) return true;
  return parseDecimalInteger(name).has_value();  // a capture by position
}

std::optional<std::int64_t> parseDecimalInteger(const QString& text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  // Refuses empty text as well as a lone sign.
  if (i == text.size()) return std::nullopt;
  // Accumulate as a negative number so the minimum value fits.
  std::int64_t value = 0;
  constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    // Checks before multiplying, since signed overflow is undefined. At -922337203685477580, a
    // digit 8 gives the limit -922337203685477580 and fits exactly; a digit 9 gives
    // -922337203685477579 and is refused.
    if (value < (minimum + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so 9223372036854775808 is refused without a minus
    // sign.
    if (value == minimum) return std::nullopt;
    value = -value;
  }
  return value;
}

}  // namespace quorvel
