/*
 * Defines the data of an automation step: a delay and an action, where the action is a variant of
 * one payload or empty tag per kind. Payloads that address channels share AutomationTarget, itself
 * a variant. These are plain values, compared member by member through their equality operators,
 * and each variant relies on its alternatives having one. The order of the action alternatives
 * also carries meaning, because titles are looked up by index.
 */
#pragma once

#include "CommonHelpers/Clamped.h"
#include "Control/MIDIValues.h"
#include "Control/OSCMessage.h"
#include "DocumentSchema/DocumentTypes.h"
#include "DocumentSchema/MessageEquality.h"

#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>

namespace quorvel {

// Which channels a clear, mark-read or send-text action addresses.
struct AutomationTarget {
  // Empty tag: two of them are equal by definition, and std::variant needs the operator to compare
  // targets.
  struct All {
    friend bool operator==(All, All) { return true; }
  };
  struct Selected {
    friend bool operator==(Selected, Selected) { return true; }
  };
  struct Channel {
    QUuid id;
    friend bool operator==(const Channel&, const Channel&) = default;
  };
  // A channel or group name, matched ignoring case when the action takes effect.
  struct Dynamic {
    // Kept as a name rather than an id, so nothing here tells whether such a channel exists.
    QString name;
    friend bool operator==(const Dynamic&, const Dynamic&) = default;
  };
  using Value = std::variant<All, Selected, Channel, Dynamic>;
  // A default-constructed target means all channels, because All is the first alternative. Moving
  // another type to the front would change every payload that leaves its target unset.
  Value value;

  static AutomationTarget all() { return {All{}}; }
  static AutomationTarget selected() { return {Selected{}}; }
  static AutomationTarget channel(QUuid id) { return {Channel{id}}; }
  static AutomationTarget dynamic(QString name) { return {Dynamic{std::move(name)}}; }

  // "all channels", "selected channel", "channel with id <UUID>", "dynamic channel (<name>)".
  QString description() const;
  // Targets holding different alternatives are unequal, even if a Channel and a Dynamic refer to
  // the same channel.
  friend bool operator==(const AutomationTarget&, const AutomationTarget&) = default;
};

struct FlashWindowPayload {
  enum class Mode { timed, untilAcknowledged };
  static constexpr std::array<Mode, 2> allModes{Mode::timed, Mode::untilAcknowledged};

  // Each new payload gets a random id and equality includes it, so two payloads built separately
  // with the same settings compare unequal; a copy compares equal.
  QUuid id = QUuid::createUuid();
  QVColor color = white();
  // Starts at 1, with 1 to 10 as the range handed to Clamped.
  Clamped<std::int64_t> repeats{1, ClosedRange<std::int64_t>{1, 10}};
  QString text;
  double fontSize = 34;
  double duration = 0.5;
  double cooldownPeriod = 0;
  // With untilAcknowledged, description() leaves the repeat count out.
  Mode mode = Mode::timed;

  static QVColor white();
  // "Once" / "<n> times" / "Until acknowledged", then " with color: #RRGGBB".
  QString description() const;
  friend bool operator==(const FlashWindowPayload&, const FlashWindowPayload&) = default;
};

struct ClearTranscriptPayload {
  // Left unset, this addresses all channels, the default of AutomationTarget.
  AutomationTarget target;
  friend bool operator==(const ClearTranscriptPayload&, const ClearTranscriptPayload&) = default;
};

struct MarkTranscriptAsReadPayload {
  AutomationTarget target;
  friend bool operator==(const MarkTranscriptAsReadPayload&, const MarkTranscriptAsReadPayload&) = default;
};

struct SendTextToChannelPayload {
  AutomationTarget target;
  QString templateText;  // {name} placeholders are filled from the triggering event
  friend bool operator==(const SendTextToChannelPayload&, const SendTextToChannelPayload&) = default;
};

// The last name carries an underscore because delete is a C++ keyword; its raw value is plain
// "DELETE".
enum class HTTPMethod { get, post, put, patch, delete_ };
// httpMethod() searches this array, so a new method has to be added here as well as to the enum
// and rawValue().
inline constexpr std::array<HTTPMethod, 5> kAllHTTPMethods{HTTPMethod::get, HTTPMethod::post, HTTPMethod::put,
                                                           HTTPMethod::patch, HTTPMethod::delete_};
QString rawValue(HTTPMethod method);
// Exact raw values only ("PATCH", not "patch").
std::optional<HTTPMethod> httpMethod(const QString& raw);

struct HTTPRequestPayload {
  HTTPMethod method = HTTPMethod::post;
  QString url;
  // QString keys compare case-sensitively, so "Accept" and "accept" would be two separate entries.
  std::map<QString, QString> headers;  // one value per name; order never matters
  QString body;
  double timeout = 30;  // seconds
  friend bool operator==(const HTTPRequestPayload&, const HTTPRequestPayload&) = default;
};

// One of the 17 action kinds; kinds without settings are empty tags.
struct AutomationAction {
  // The tag has no members, so the defaulted comparison is true for any two of them; which kind is
  // held is told by the variant alone.
  struct ShowWindow {
    friend bool operator==(const ShowWindow&, const ShowWindow&) = default;
  };
  struct HideWindow {
    friend bool operator==(const HideWindow&, const HideWindow&) = default;
  };
  struct SelectChannel {
    // Null unless set, as a default-constructed QUuid is.
    QUuid channelID;
    friend bool operator==(const SelectChannel&, const SelectChannel&) = default;
  };
  struct SelectPreviousChannel {
    friend bool operator==(const SelectPreviousChannel&, const SelectPreviousChannel&) = default;
  };
  struct SelectNextChannel {
    friend bool operator==(const SelectNextChannel&, const SelectNextChannel&) = default;
  };
  struct ScrollTranscriptUp {
    friend bool operator==(const ScrollTranscriptUp&, const ScrollTranscriptUp&) = default;
  };
  struct ScrollTranscriptDown {
    friend bool operator==(const ScrollTranscriptDown&, const ScrollTranscriptDown&) = default;
  };
  struct ScrollTranscriptToCurrent {
    friend bool operator==(const ScrollTranscriptToCurrent&, const ScrollTranscriptToCurrent&) = default;
  };
  struct IncreaseTranscriptFontSize {
    friend bool operator==(const IncreaseTranscriptFontSize&, const IncreaseTranscriptFontSize&) = default;
  };
  struct DecreaseTranscriptFontSize {
    friend bool operator==(const DecreaseTranscriptFontSize&, const DecreaseTranscriptFontSize&) = default;
  };

  // Alternatives in declaration order of the kinds.
  using Value = std::variant<FlashWindowPayload, ShowWindow, HideWindow, SelectChannel, SelectPreviousChannel,
                             SelectNextChannel, ScrollTranscriptUp, ScrollTranscriptDown, ScrollTranscriptToCurrent,
                             ClearTranscriptPayload, MarkTranscriptAsReadPayload, IncreaseTranscriptFontSize,
                             DecreaseTranscriptFontSize, MIDICommand, OSCSend, SendTextToChannelPayload,
                             HTTPRequestPayload>;
  // Default-constructed, this holds a FlashWindowPayload with its default settings, as that is the
  // first alternative. Inserting or moving an alternative requires the same change in the table in
  // title().
  Value value;

  // Depends on the kind alone, whereas description() adds the settings of kinds that have them.
  QString title() const;
  QString description() const;
  friend bool operator==(const AutomationAction&, const AutomationAction&) = default;
};

// One step: wait `delay` seconds, then perform `action`.
struct SequencedAutomationAction {
  // Identifies the step, not its content: the same action added twice gives two steps that compare
  // unequal.
  QUuid id = QUuid::createUuid();
  double delay = 0;
  AutomationAction action;

  // "<action description> after <delay>s".
  QString description() const;
  friend bool operator==(const SequencedAutomationAction&, const SequencedAutomationAction&) = default;
};

}  // namespace quorvel
