#pragma once

#include "Automation/Automation.h"
#include "DocumentSchema/DocumentTypes.h"

#include <QList>

#include <vector>

namespace quorvel {

// Automations and their parts to and from the stored document. Reading never fails: absent
// messages read as empty ones, unreadable ids are replaced, unknown enumeration numbers and
// out-of-range numbers take fixed fallbacks. Steps and flash payloads get new ids on reading.
Automation automationFromMessage(const QVAutomation& message);
QVAutomation makeAutomationMessage(const Automation& automation);
std::vector<Automation> automationsFromMessages(const QList<QVAutomation>& messages);
QList<QVAutomation> makeAutomationMessages(const std::vector<Automation>& automations);

AutomationTrigger triggerFromMessage(const QVAutomationTrigger& message);
QVAutomationTrigger makeTriggerMessage(const AutomationTrigger& trigger);
AutomationAction actionFromMessage(const QVAutomationAction& message);
QVAutomationAction makeActionMessage(const AutomationAction& action);

MIDICommand midiCommandFromMessage(const QVMIDICommand& message);
QVMIDICommand makeMIDICommandMessage(const MIDICommand& command);
MIDIEvent midiEventFromMessage(const QVMIDIEvent& message);
QVMIDIEvent makeMIDIEventMessage(const MIDIEvent& event);

OSCMessage oscMessageFromMessage(const QVOSCMessage& message);
QVOSCMessage makeOSCMessageMessage(const OSCMessage& message);
OSCTrigger oscTriggerFromMessage(const QVOSCTrigger& message);
QVOSCTrigger makeOSCTriggerMessage(const OSCTrigger& trigger);
OSCSend oscSendFromMessage(const QVOSCSend& message);
QVOSCSend makeOSCSendMessage(const OSCSend& send);

}  // namespace quorvel
