#pragma once

// The generated document messages under the names the rest of the code base uses.
// They are plain protobuf values: copies are deep, unknown fields are kept,
// enums are open (an unnamed number is kept as is).
#include "document.pb.h"

namespace quorvel {

using QVDocument = document::Document;
using QVAutoClear = document::AutoClear;
using QVLanguageMode = document::LanguageMode;
using QVNetworkConfiguration = document::NetworkConfiguration;
using QVConfiguration = document::Configuration;
using QVKeyword = document::Keyword;
using QVImage = document::Image;
using QVLocale = document::Locale;
using QVColor = document::Color;
using QVCommunicationItem = document::CommunicationItem;
using QVCommunicationGroup = document::CommunicationGroup;
using QVCommunicationChannel = document::CommunicationChannel;
using QVLocalAudioSource = document::LocalAudioSource;
using QVNetworkChannelSource = document::NetworkChannelSource;
using QVAudioDevice = document::AudioDevice;
using QVAudioChannel = document::AudioChannel;
using QVEntrySource = document::EntrySource;
using QVTranscript = document::Transcript;
using QVTranscriptExport = document::TranscriptExport;
using QVSpeechEngine = document::SpeechEngine;
using QVTranslation = document::Translation;
using QVUUID = document::UUID;
using QVAutomation = document::Automation;
using QVAutomationSequencedAction = document::AutomationSequencedAction;
using QVAutomationTrigger = document::AutomationTrigger;
using QVAutomationAction = document::AutomationAction;
using QVMIDICommand = document::MIDICommand;
using QVMIDIDeviceIdentifier = document::MIDIDeviceIdentifier;
using QVMIDIEvent = document::MIDIEvent;
using QVOSCTransport = document::OSCTransport;
using QVOSCServerConfiguration = document::OSCServerConfiguration;
using QVOSCDestination = document::OSCDestination;
using QVOSCTrigger = document::OSCTrigger;
using QVOSCArgumentFilter = document::OSCArgumentFilter;
using QVOSCInt32Range = document::OSCInt32Range;
using QVOSCFloat32Range = document::OSCFloat32Range;
using QVOSCSend = document::OSCSend;
using QVOSCMessage = document::OSCMessage;
using QVOSCArgument = document::OSCArgument;

}  // namespace quorvel
