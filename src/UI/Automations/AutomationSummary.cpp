/*
 * Builds the one-line texts for triggers and steps by visiting the variant each one holds. A step
 * goes through action() and then gains its delay, and steps() joins the results. Cases that refer
 * to a channel look its name up in the configuration passed in, so nothing is cached and the text
 * is as current as that configuration. The functions are static, share no state and can be called
 * in any order.
 */
#include "UI/Automations/AutomationSummary.h"

#include "CommonHelpers/Overloaded.h"

#include <QStringList>

#include <variant>

namespace quorvel {

namespace {

// The fallback is used when no channel or group has the id, which happens when an automation still
// refers to one that has been removed. An item found with an empty name gives that empty name, not
// the fallback.
QString nameOr(const QUuid& id, const SessionConfiguration& configuration, const QString& fallback) {
  return AutomationSummary::itemName(id, configuration).value_or(fallback);
}

// An unset channelID and an id that matches nothing read differently: the first gives "any
// channel", the second "Unknown". An unset channel with the keywords fire and alarm gives: Message
// received on any channel with keywords "fire", "alarm".
QString messageSummary(const MessageFilter& filter, const SessionConfiguration& configuration) {
  QString text = QStringLiteral("Message received on ");
  text += filter.channelID ? nameOr(*filter.channelID, configuration, QStringLiteral("Unknown"))
                           : QStringLiteral("any channel");
  if (!filter.keywords.isEmpty()) {
    // Each keyword is quoted before joining, so a keyword containing spaces still reads as one.
    QStringList quoted;
    for (const auto& keyword : filter.keywords) quoted.append(QLatin1Char('"') + keyword + QLatin1Char('"'));
    text += QStringLiteral(" with keywords ") + quoted.join(QStringLiteral(", "));
  }
  return text;
}

QString midiSummary(const QString& prefix, const MIDICommand& command) {
  return prefix + midiDisplayName(command.device) + QStringLiteral("; ") + command.event.description();
}

}  // namespace

// A linear search in the configuration's order, so the earlier item wins if two share an id.
std::optional<QString> AutomationSummary::itemName(const QUuid& id, const SessionConfiguration& configuration) {
  for (const auto& item : configuration.channels()) {
    if (item.id() == id) return item.name();
  }
  return std::nullopt;
}

// The visitor has no catch-all, so adding an alternative to the trigger variant stops this from
// compiling until it gets a text here.
QString AutomationSummary::trigger(const AutomationTrigger& trigger, const SessionConfiguration& configuration) {
  return std::visit(
      Overloaded{
          [&](const MessageFilter& filter) { return messageSummary(filter, configuration); },
          [](const MIDICommand& command) { return midiSummary(QStringLiteral("MIDI: "), command); },
          [](const OSCTrigger& osc) { return QStringLiteral("OSC: ") + osc.addressPattern; },
          [](const AutomationTrigger::HTTPWebhook& webhook) {
            return QStringLiteral("HTTP Webhook: /api/v1/webhooks/") + webhook.path;
          },
      },
      trigger.value);
}

// Unlike trigger(), this visitor ends in a generic lambda. A new kind of action therefore compiles
// without a case of its own and shows its own description(), in which no id is looked up in the
// configuration here.
QString AutomationSummary::action(const AutomationAction& action, const SessionConfiguration& configuration) {
  using Target = AutomationTarget;
  return std::visit(
      Overloaded{
          [&](const AutomationAction::SelectChannel& select) {
            return QStringLiteral("Select Channel: ") + nameOr(select.channelID, configuration, QStringLiteral("unknown"));
          },
          [&](const ClearTranscriptPayload& clear) {
            // The target is tested from narrow to wide: one channel by id, then the selected one.
            // Any other target falls through to the last text, so a new target alternative would
            // read as all channels until it is given a branch.
            if (const auto* channel = std::get_if<Target::Channel>(&clear.target.value)) {
              return QStringLiteral("Clear transcript for ") + nameOr(channel->id, configuration, QStringLiteral("Unknown")) +
                     QStringLiteral(" channel");
            }
            if (std::holds_alternative<Target::Selected>(clear.target.value)) {
              return QStringLiteral("Clear transcript for selected transcript");
            }
            return QStringLiteral("Clear channel trasnscripts");
          },
          [&](const MarkTranscriptAsReadPayload& mark) {
            // Same order of tests as for clearing; what is neither a channel nor the selection
            // reads as all transcripts.
            if (const auto* channel = std::get_if<Target::Channel>(&mark.target.value)) {
              return QStringLiteral("Mark transcripts as read for channel ") +
                     nameOr(channel->id, configuration, QStringLiteral("Unknown"));
            }
            if (std::holds_alternative<Target::Selected>(mark.target.value)) {
              return QStringLiteral("Mark transcripts as read for selected channel");
            }
            return QStringLiteral("Mark all transcripts as read");
          },
          [](const MIDICommand& command) { return midiSummary(QStringLiteral("Send MIDI "), command); },
          [](const OSCSend& send) { return QStringLiteral("Send OSC ") + send.message.description(); },
          // Flash, send text, HTTP and the kinds without settings read as the action describes itself.
          [&action](const auto&) { return action.description(); },
      },
      action.value);
}

// A delay of 2 reads "after 2.0s". The digit is rounded for display, so 0.04 reads "0.0s" although
// the stored delay is not zero.
QString AutomationSummary::step(const SequencedAutomationAction& step, const SessionConfiguration& configuration) {
  // One fraction digit with a full stop in every locale, as the summaries are written.
  return action(step.action, configuration) + QStringLiteral(" after ") + QString::number(step.delay, 'f', 1) +
         QLatin1Char('s');
}

QString AutomationSummary::steps(const std::vector<SequencedAutomationAction>& steps,
                                 const SessionConfiguration& configuration) {
  // Two steps read like "Mark all transcripts as read after 0.0s, Select Channel: Stage after
  // 1.5s".
  QStringList parts;
  for (const auto& s : steps) parts.append(step(s, configuration));
  return parts.join(QStringLiteral(", "));
}

}  // namespace quorvel
