#pragma once

#include "Control/MIDIValues.h"
#include "Control/OSCMessage.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>

namespace quorvel {

// What an OSC address pattern captured: by name, and by position counted from 1.
struct CapturedValues {
  std::map<QString, QString> named;
  std::map<std::int64_t, QString> positional;
  friend bool operator==(const CapturedValues&, const CapturedValues&) = default;
};

struct MIDIAutomationEvent {
  MIDICommand command;
};

struct OSCAutomationEvent {
  OSCMessage message;
  QString sourceHost;
  std::uint16_t sourcePort = 0;
  CapturedValues captured;
};

struct MessageAutomationEvent {
  QString text;
  std::optional<QUuid> channelID;
  std::optional<QString> channelName;
};

struct WebhookAutomationEvent {
  QString path;
  std::optional<QString> body;
  QString method;
  std::map<QString, QString> queryParameters;
};

// What fired a run; answers the placeholder names of the run's templates. An immutable value,
// readable from any thread.
struct AutomationEvent {
  using Value = std::variant<MIDIAutomationEvent, OSCAutomationEvent, MessageAutomationEvent, WebhookAutomationEvent>;
  Value value;

  // The text for a placeholder name (exact, case counts), or none.
  std::optional<QString> valueFor(const QString& name) const;
  // Whether some kind of event defines a value under `name` ("value", "arg2", "query.who" ...),
  // as against a name only an OSC trigger's own capture gives.
  static bool isPlaceholderName(const QString& name);
};

// A decimal integer: optional sign, then ASCII digits only, within 64 bits.
std::optional<std::int64_t> parseDecimalInteger(const QString& text);

}  // namespace quorvel
