#pragma once

#include "Automation/AutomationAction.h"
#include "Control/MIDIValues.h"
#include "Control/OSCTrigger.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace quorvel {

// Which transcript text fires a message trigger.
struct MessageFilter {
  std::optional<QUuid> channelID;  // none: every channel; else a channel, or a group for its members
  QStringList keywords;            // empty: any text
  bool triggerEarly = false;       // in-progress entries may fire

  // "Channel ID: <id or Any>, Keywords: <k1,k2>".
  QString description() const;
  friend bool operator==(const MessageFilter&, const MessageFilter&) = default;
};

struct AutomationTrigger {
  struct HTTPWebhook {
    QString path;  // below "/api/v1/webhooks/"
    friend bool operator==(const HTTPWebhook&, const HTTPWebhook&) = default;
  };
  // Alternatives in kind order: message, midi, osc, httpWebhook.
  using Value = std::variant<MessageFilter, MIDICommand, OSCTrigger, HTTPWebhook>;
  Value value;

  const MessageFilter* message() const { return std::get_if<MessageFilter>(&value); }
  const MIDICommand* midi() const { return std::get_if<MIDICommand>(&value); }
  const OSCTrigger* osc() const { return std::get_if<OSCTrigger>(&value); }
  const HTTPWebhook* httpWebhook() const { return std::get_if<HTTPWebhook>(&value); }

  // "Message", "MIDI", "OSC" or "HTTP Webhook" (usage events).
  QString kindName() const;
  QString description() const;
  friend bool operator==(const AutomationTrigger&, const AutomationTrigger&) = default;
};

enum class AutomationExecutionPolicy { cancelAndRestart, ignoreIfRunning };
inline constexpr std::array<AutomationExecutionPolicy, 2> kAllExecutionPolicies{
    AutomationExecutionPolicy::cancelAndRestart, AutomationExecutionPolicy::ignoreIfRunning};
// "Cancel And Restart", "Ignore If Running".
QString description(AutomationExecutionPolicy policy);

struct Automation {
  QUuid id = QUuid::createUuid();
  QString name;
  bool enable = true;
  AutomationTrigger trigger;
  std::vector<SequencedAutomationAction> actions;
  AutomationExecutionPolicy executionPolicy = AutomationExecutionPolicy::cancelAndRestart;

  // What the editor adds: "Automation Name", enabled, any-text message trigger, one flash step.
  static Automation makeNew(const QUuid& id = QUuid::createUuid());

  // "<name> - <trigger> -> <step>, <step>".
  QString description() const;
  // The description for log lines: HTTP addresses without user info, query or fragment, where
  // keys and tokens tend to live.
  QString logDescription() const;
  friend bool operator==(const Automation&, const Automation&) = default;
};

// The devices that MIDI triggers name, one per such automation in list order (duplicates and
// disabled automations included).
std::vector<MIDIDeviceIdentifier> triggerMIDIDevices(const std::vector<Automation>& automations);

}  // namespace quorvel
