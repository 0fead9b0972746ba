#pragma once

#include "DocumentSchema/DocumentTypes.h"
#include "Model/CommunicationChannel.h"

namespace quorvel {

// A channel's source, speech locale and typing flag to and from the channel payload of a
// document item. None of these fail; unreadable parts take their defaults.
QVCommunicationChannel makeChannelMessage(const CommunicationChannel& channel);
// Applies the payload to a channel that still has the defaults of a blank channel.
void applyChannelMessage(const QVCommunicationChannel& message, CommunicationChannel& channel);

QVNetworkChannelSource makeNetworkSourceMessage(const NetworkChannelSource& source);
NetworkChannelSource networkSource(const QVNetworkChannelSource& message);

// The manufacturer has no field: it is dropped on the way out and read back empty.
QVAudioDevice makeAudioDeviceMessage(const AudioDeviceDescriptor& device);
AudioDeviceDescriptor audioDevice(const QVAudioDevice& message);

// An absent name is written empty and an empty name read as absent; buffer_index is 0 / ignored.
QVAudioChannel makeAudioChannelMessage(const AudioChannelDescriptor& channel);
AudioChannelDescriptor audioChannel(const QVAudioChannel& message);

}  // namespace quorvel
