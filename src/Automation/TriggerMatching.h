#pragma once

#include "Automation/Automation.h"
#include "Automation/AutomationEvent.h"
#include "Control/MIDIValues.h"
#include "Control/OSCMessage.h"
#include "Control/OSCTrigger.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// An OSC address pattern as a regular expression with its capture names in order:
// "*" one level, "?" one character, "[...]" / "[!...]" a class, "{a,b}" a choice,
// "{name}" a named capture, "/**" any depth; everything else literal.
struct OscPatternExpression {
  QString expression;
  QStringList captureNames;
};
OscPatternExpression oscRegularExpression(const QString& pattern);

// The error text when the pattern's expression cannot be compiled (editors show it); none when fine.
std::optional<QString> oscPatternError(const QString& pattern);

// Captures when the whole address matches the pattern (case counts); none otherwise, also for a
// pattern whose expression cannot be compiled.
std::optional<CapturedValues> matchOscAddress(const QString& address, const QString& pattern);

// The address must match and every argument filter accept the argument at its position.
std::optional<CapturedValues> matchOscTrigger(const OSCTrigger& trigger, const OSCMessage& message);
bool argumentFilterAccepts(const OSCArgumentFilter& filter, const OSCArgument& argument);

// True when the trigger is a MIDI trigger with a device whose identifier the command's device
// shares, and the events agree (channel or velocity 0 in the trigger accept any).
bool midiTriggerMatches(const AutomationTrigger& trigger, const MIDICommand& command);
bool midiEventMatches(const MIDIEvent& triggerEvent, const MIDIEvent& incoming);

}  // namespace quorvel
