#pragma once

#include "Automation/Automation.h"
#include "Automation/AutomationEvent.h"
#include "Automation/OSCAddressPattern.h"
#include "Control/MIDIValues.h"
#include "Control/OSCMessage.h"
#include "Control/OSCTrigger.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// The error text when the pattern's expression cannot be compiled (editors show it); none when fine.
std::optional<QString> oscPatternError(const QString& pattern);

// Captures when the whole address matches the pattern (case counts); none otherwise, also for a
// pattern whose expression cannot be compiled.
std::optional<CapturedValues> matchOscAddress(const QString& address, const QString& pattern);

// The address must match and every argument filter accept the argument at its position.
std::optional<CapturedValues> matchOscTrigger(const OSCTrigger& trigger, const OSCMessage& message);
// The same with the trigger's pattern compiled beforehand.
std::optional<CapturedValues> matchOscTrigger(const OSCTrigger& trigger, const OSCAddressPattern& pattern,
                                              const OSCMessage& message);
bool argumentFilterAccepts(const OSCArgumentFilter& filter, const OSCArgument& argument);

// True when the trigger is a MIDI trigger whose device is the command's (sameMIDIDevice), and
// the events agree (channel or velocity 0 in the trigger accept any).
bool midiTriggerMatches(const AutomationTrigger& trigger, const MIDICommand& command);
bool midiEventMatches(const MIDIEvent& triggerEvent, const MIDIEvent& incoming);

}  // namespace quorvel
