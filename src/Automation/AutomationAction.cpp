/*
 * Turns actions, their targets and their settings into text, and converts HTTP methods to and from
 * their raw names. Most of it dispatches on the variant held by a target or an action: a step's
 * text wraps its action's text, which in turn draws on the text of the payload or target inside.
 * Kinds without a text of their own fall back to their title, which is looked up by the variant's
 * index.
 */
#include "Automation/AutomationAction.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Control/FloatText.h"
#include "Model/ColorHex.h"


namespace quorvel {
namespace {

// Merges several lambdas into one callable for std::visit; the using declaration brings all their
// call operators into one overload set.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Lets Overloaded{...} deduce its base types from the lambdas given to it.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

QString AutomationTarget::description() const {
  // There is no catch-all lambda here, so an alternative added to Value fails to compile until it
  // gets a text.
  return std::visit(Overloaded{
                        [](const All&) { return QStringLiteral("all channels"); },
                        [](const Selected&) { return QStringLiteral("selected channel"); },
                        [](const Channel& c) { return QStringLiteral("channel with id ") + UuidRawValue::toText(c.id); },
                        [](const Dynamic& d) { return QStringLiteral("dynamic channel (") + d.name + QLatin1Char(')'); },
                    },
                    value);
}

QVColor FlashWindowPayload::white() {
  QVColor color;
  color.set_red(1);
  color.set_green(1);
  color.set_blue(1);
  color.set_alpha(1);
  return color;
}

QString FlashWindowPayload::description() const {
  QString text;
  // The mode is tested first, so the repeat count is left out of the text when the flash lasts
  // until acknowledged. In timed mode, 1 gives "Once" and 3 gives "3 times".
  if (mode == Mode::untilAcknowledged)
    text = QStringLiteral("Until acknowledged");
  else if (repeats.value() == 1)
    text = QStringLiteral("Once");
  else
    text = QString::number(repeats.value()) + QStringLiteral(" times");
  return text + QStringLiteral(" with color: ") +
         ColorHex::format(RgbaColor{color.red(), color.green(), color.blue(), color.alpha()});
}

QString rawValue(HTTPMethod method) {
  switch (method) {
    case HTTPMethod::get: return QStringLiteral("GET");
    case HTTPMethod::post: return QStringLiteral("POST");
    case HTTPMethod::put: return QStringLiteral("PUT");
    case HTTPMethod::patch: return QStringLiteral("PATCH");
    case HTTPMethod::delete_: return QStringLiteral("DELETE");
  }
  // Reached only by a value outside the enumerators; it yields the same method that
  // HTTPRequestPayload defaults to.
  return QStringLiteral("POST");
}

std::optional<HTTPMethod> httpMethod(const QString& raw) {
  // Searches through rawValue() instead of keeping a second table, so both directions agree on the
  // spelling. A method absent from kAllHTTPMethods would not be found.
  for (HTTPMethod method : kAllHTTPMethods)
    if (rawValue(method) == raw) return method;
  return std::nullopt;
}

QString AutomationAction::title() const {
  static const char* const titles[] = {"Flash window",
                                       "Show window",
                                       "Hide window",
                                       "Select channel",
                                       "Select previous channel",
                                       "Select next channel",
                                       "Scroll transcript up",
                                       "Scroll transcript down",
                                       "Scroll transcript to current",
                                       "Clear transcript",
                                       "Mark transcript as read",
                                       "Increase font size",
                                       "Decrease font size",
                                       "Send midi",
                                       "Send OSC",
                                       "Send text to channel",
                                       "HTTP request"};
  // Checks only the number of titles. Their order must match the alternatives of Value by hand:
  // index 0 is "Flash window", index 13 "Send midi" and index 16 "HTTP request".
  static_assert(std::size(titles) == std::variant_size_v<Value>);
  return QString::fromLatin1(titles[value.index()]);
}

QString AutomationAction::description() const {
  // Overload resolution prefers the lambdas naming a type over the generic last one, which
  // therefore serves just the remaining kinds, such as ShowWindow, and returns their title. A new
  // kind with settings compiles without its own lambda, but its settings then stay out of the
  // text.
  return std::visit(
      Overloaded{
          [](const FlashWindowPayload& f) { return QStringLiteral("Flash window ") + f.description(); },
          [](const SelectChannel& s) { return QStringLiteral("Select channel ") + UuidRawValue::toText(s.channelID); },
          [](const ClearTranscriptPayload& c) {
            return QStringLiteral("Clear transcript - ClearTranscript(target: ") + c.target.description() +
                   QLatin1Char(')');
          },
          [](const MarkTranscriptAsReadPayload& m) {
            return QStringLiteral("Mark transcript as read - MarkTranscriptAsRead(target: ") + m.target.description() +
                   QLatin1Char(')');
          },
          [](const MIDICommand& c) { return QStringLiteral("Send MIDI ") + c.description(); },
          [](const OSCSend& s) { return QStringLiteral("Send OSC ") + s.message.description(); },
          [](const SendTextToChannelPayload& s) { return QStringLiteral("Send text to channel: ") + s.templateText; },
          [](const HTTPRequestPayload& h) { return QStringLiteral("HTTP ") + rawValue(h.method) + QLatin1Char(' ') + h.url; },
          [this](const auto&) { return title(); },
      },
      value);
}

QString SequencedAutomationAction::description() const {
  return action.description() + QStringLiteral(" after ") + doubleText(delay) + QLatin1Char('s');
}

}  // namespace quorvel
