#pragma once

#include "Control/PatternLibrary.h"
#include "Data/DataController.h"
#include "UI/Automations/Messages/MIDIEndpointList.h"
#include "UI/Automations/Messages/TriggerKindValue.h"

#include <QPointer>

namespace quorvel {

// What the automation editors read besides the value they edit. The automation editor page
// fills it once and hands the same value down to every nested editor. Every member may be
// null: no OSC destinations, no address suggestions or hints, no MIDI devices, no trigger kind.
struct AutomationEditorEnvironment {
  QPointer<DataController> dataController;   // the OSC destinations
  QPointer<PatternLibrary> patternLibrary;   // address completion, argument hints
  QPointer<MIDIEndpointList> midiEndpoints;  // the MIDI device pickers
  QPointer<TriggerKindValue> triggerKind;    // the template variable palettes
};

}  // namespace quorvel
