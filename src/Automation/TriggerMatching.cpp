#include "Automation/TriggerMatching.h"

#include <QRegularExpression>

#include <cmath>

namespace quorvel {
namespace {

QString escaped(char32_t c) { return QRegularExpression::escape(QString::fromUcs4(&c, 1)); }

bool sameText(const QString& a, const QString& b) {
  return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool channelAccepts(std::int64_t trigger, std::int64_t incoming) { return trigger == 0 || trigger == incoming; }

}  // namespace

OscPatternExpression oscRegularExpression(const QString& pattern) {
  QList<char32_t> chars;
  for (auto c : pattern.toUcs4()) chars.append(char32_t(c));
  const qsizetype n = chars.size();
  OscPatternExpression result{QStringLiteral("^"), {}};
  QString& out = result.expression;
  qsizetype i = 0;
  while (i < n) {
    const char32_t c = chars[i];
    if (c == U'*') {
      out += QStringLiteral("[^/]*");
      ++i;
    } else if (c == U'?') {
      out += QStringLiteral("[^/]");
      ++i;
    } else if (c == U'[') {
      out += QLatin1Char('[');
      ++i;
      if (i < n && chars[i] == U'!') {
        out += QLatin1Char('^');
        ++i;
      }
      while (i < n && chars[i] != U']') {
        out += QString::fromUcs4(&chars[i], 1);
        ++i;
      }
      out += QLatin1Char(']');
      if (i < n) ++i;  // the closing "]"
    } else if (c == U'{') {
      ++i;
      QList<char32_t> inner;
      while (i < n && chars[i] != U'}') inner.append(chars[i++]);
      if (i < n) ++i;  // the closing "}"
      if (inner.contains(U',')) {
        out += QStringLiteral("(?:");
        for (char32_t d : inner) out += d == U',' ? QStringLiteral("|") : escaped(d);
        out += QLatin1Char(')');
      } else {
        out += QStringLiteral("([^/]+)");
        result.captureNames << QString::fromUcs4(inner.constData(), inner.size());
      }
    } else if (c == U'/' && i + 2 < n && chars[i + 1] == U'*' && chars[i + 2] == U'*') {
      out += QStringLiteral("/.*");
      i += 3;
    } else if (c == U'/') {
      out += QLatin1Char('/');
      ++i;
    } else {
      out += escaped(c);
      ++i;
    }
  }
  out += QLatin1Char('$');
  return result;
}

std::optional<QString> oscPatternError(const QString& pattern) {
  if (pattern == QLatin1String("/*") || pattern == QLatin1String("*")) return std::nullopt;
  const QRegularExpression expression(oscRegularExpression(pattern).expression);
  if (expression.isValid()) return std::nullopt;
  return expression.errorString();
}

std::optional<CapturedValues> matchOscAddress(const QString& address, const QString& pattern) {
  if (pattern == address || pattern == QLatin1String("/*") || pattern == QLatin1String("*")) return CapturedValues{};
  const auto translated = oscRegularExpression(pattern);
  const QRegularExpression expression(translated.expression);
  if (!expression.isValid()) return std::nullopt;
  const auto match = expression.match(address);
  // "$" also matches before a final newline; the whole address must be taken.
  if (!match.hasMatch() || match.capturedStart(0) != 0 || match.capturedLength(0) != address.size()) return std::nullopt;
  CapturedValues captures;
  for (qsizetype k = 1; k <= translated.captureNames.size(); ++k) {
    if (k > match.lastCapturedIndex() || match.capturedStart(int(k)) < 0) continue;
    const QString text = match.captured(int(k));
    captures.named[translated.captureNames[k - 1]] = text;
    captures.positional[k] = text;
  }
  return captures;
}

bool argumentFilterAccepts(const OSCArgumentFilter& filter, const OSCArgument& argument) {
  switch (filter.value.index()) {
    case 0: return true;
    case 1: {
      const auto& range = std::get<OSCArgumentFilter::Int32Range>(filter.value);
      const auto* v = argument.asInt32();
      return v && range.lower <= *v && *v <= range.upper;
    }
    case 2: {
      const auto& range = std::get<OSCArgumentFilter::Float32Range>(filter.value);
      const auto* v = argument.asFloat32();
      return v && !std::isnan(*v) && range.lower <= *v && *v <= range.upper;
    }
    case 3: {
      const auto* v = argument.asString();
      return v && sameText(*v, std::get<QString>(filter.value));
    }
    default: {
      const auto* v = argument.asBool();
      return v && *v == std::get<bool>(filter.value);
    }
  }
}

std::optional<CapturedValues> matchOscTrigger(const OSCTrigger& trigger, const OSCMessage& message) {
  auto captures = matchOscAddress(message.addressPattern, trigger.addressPattern);
  if (!captures) return std::nullopt;
  if (message.arguments.size() < trigger.argumentFilters.size()) return std::nullopt;
  for (std::size_t i = 0; i < trigger.argumentFilters.size(); ++i)
    if (!argumentFilterAccepts(trigger.argumentFilters[i], message.arguments[i])) return std::nullopt;
  return captures;
}

bool midiEventMatches(const MIDIEvent& triggerEvent, const MIDIEvent& incoming) {
  if (triggerEvent.value.index() != incoming.value.index()) return false;
  auto notesMatch = [](const MIDINotePayload& t, const MIDINotePayload& i) {
    return channelAccepts(t.channel.value(), i.channel.value()) && t.note.value() == i.note.value() &&
           (t.velocity.value() == 0 || t.velocity.value() == i.velocity.value());
  };
  if (const auto* on = std::get_if<MIDINoteOn>(&triggerEvent.value)) return notesMatch(*on, std::get<MIDINoteOn>(incoming.value));
  if (const auto* off = std::get_if<MIDINoteOff>(&triggerEvent.value))
    return notesMatch(*off, std::get<MIDINoteOff>(incoming.value));
  if (const auto* cc = std::get_if<MIDIControlChange>(&triggerEvent.value)) {
    const auto& other = std::get<MIDIControlChange>(incoming.value);
    if (!channelAccepts(cc->channel.value(), other.channel.value()) || cc->control.value() != other.control.value())
      return false;
    return cc->value == other.value;  // a NaN ramp duration equals nothing
  }
  const auto& program = std::get<MIDIProgramChange>(triggerEvent.value);
  const auto& other = std::get<MIDIProgramChange>(incoming.value);
  return channelAccepts(program.channel.value(), other.channel.value()) && program.program.value() == other.program.value();
}

bool midiTriggerMatches(const AutomationTrigger& trigger, const MIDICommand& command) {
  const auto* expected = trigger.midi();
  if (!expected || !expected->device || !command.device) return false;
  if (expected->device->identifier != command.device->identifier) return false;
  return midiEventMatches(expected->event, command.event);
}

}  // namespace quorvel
