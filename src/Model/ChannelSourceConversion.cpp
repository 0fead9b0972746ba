/*
 * Converts channels and their sources between the model's structs and the document's protobuf
 * messages, in pairs of functions that mirror each other. A whole channel goes through
 * makeChannelMessage and applyChannelMessage, which hand a local source's device and channel, or a
 * network source, to the smaller pairs. Optional parts are written only when present, and the
 * reader relies on that presence to tell absent from empty. A field added to one direction needs
 * its counterpart in the other.
 */
#include "Model/ChannelSourceConversion.h"

#include "DocumentSchema/PlatformConversions.h"

#include <algorithm>

namespace quorvel {

namespace {

QString sourceText(const std::string& value) { return QString::fromStdString(value); }
std::string sourceText(const QString& value) { return value.toStdString(); }

// A null pointer stands for a part the document does not have.
LocalAudioSource localSource(const QVAudioDevice* device, const QVAudioChannel* channel, bool shareOnNetwork,
                             const std::string& channelPassword) {
  LocalAudioSource source;
  if (device) source.device = audioDevice(*device);
  source.refreshChannel();
  // Set after refreshChannel(), so a stored channel wins over whatever that call left; without
  // one, the outcome of the call stays.
  if (channel) source.channel = audioChannel(*channel);
  source.shareOnNetwork = shareOnNetwork;
  source.channelPassword = sourceText(channelPassword);
  return source;
}

}  // namespace

QVAudioChannel makeAudioChannelMessage(const AudioChannelDescriptor& channel) {
  QVAudioChannel message;
  message.set_index(channel.index);
  message.set_name(channel.name ? sourceText(*channel.name) : std::string());
  message.set_stream_index(channel.streamIndex);
  message.set_buffer_index(0);
  return message;
}

AudioChannelDescriptor audioChannel(const QVAudioChannel& message) {
  // Passes the name on even when empty and relies on the descriptor's constructor to turn "" into
  // no name.
  return AudioChannelDescriptor(message.index(), sourceText(message.name()), message.stream_index());
}

QVAudioDevice makeAudioDeviceMessage(const AudioDeviceDescriptor& device) {
  QVAudioDevice message;
  message.set_identifier(sourceText(device.identifier));
  message.set_name(sourceText(device.name));
  for (const auto& c : device.inputChannels) *message.add_input_channels() = makeAudioChannelMessage(c);
  for (const auto& c : device.outputChannels) *message.add_output_channels() = makeAudioChannelMessage(c);
  return message;
}

// A device that had a manufacturer does not compare equal to its copy read back from a message,
// but matches() still holds because identifier and name survive.
AudioDeviceDescriptor audioDevice(const QVAudioDevice& message) {
  AudioDeviceDescriptor device;
  device.identifier = sourceText(message.identifier());
  device.name = sourceText(message.name());
  for (const auto& c : message.input_channels()) device.inputChannels.push_back(audioChannel(c));
  for (const auto& c : message.output_channels()) device.outputChannels.push_back(audioChannel(c));
  return device;
}

QVNetworkChannelSource makeNetworkSourceMessage(const NetworkChannelSource& source) {
  QVNetworkChannelSource message;
  // With no connection neither mutable_ call runs, so connection_case() stays unset and
  // networkSource reads back no connection.
  if (source.connection) {
    if (const auto* manual = std::get_if<NetworkChannelSource::ManualConnection>(&*source.connection)) {
      // Calling mutable_manual() selects the case by itself, so a manual connection with an empty
      // host and port 0 is still read back as manual.
      message.mutable_manual()->set_host(sourceText(manual->host));
      message.mutable_manual()->set_port(manual->port);
    } else {
      // Whatever is not manual is taken as Bonjour here; std::get would throw for any other
      // alternative, so a new kind of connection needs its own branch.
      message.mutable_bonjour()->set_identifier(
          sourceText(std::get<NetworkChannelSource::BonjourConnection>(*source.connection).machineID));
    }
  }
  message.set_machine_id(sourceText(source.machineID));
  message.set_machine_name(sourceText(source.machineName));
  message.set_machine_password(sourceText(source.machinePassword));
  message.set_channel_id(sourceText(source.channelID));
  message.set_channel_name(sourceText(source.channelName));
  message.set_channel_password(sourceText(source.channelPassword));
  message.set_group_id(sourceText(source.groupID));
  message.set_group_password(sourceText(source.groupPassword));
  return message;
}

NetworkChannelSource networkSource(const QVNetworkChannelSource& message) {
  NetworkChannelSource source;
  switch (message.connection_case()) {
    case QVNetworkChannelSource::kManual:
      // The message can hold a larger port than 16 bits allow. Capping before the cast turns 70000
      // into 65535, where the cast alone would wrap it to 4464.
      source.connection = NetworkChannelSource::ManualConnection{
          sourceText(message.manual().host()), static_cast<std::uint16_t>(std::min<std::uint32_t>(message.manual().port(), 65535))};
      break;
    case QVNetworkChannelSource::kBonjour:
      source.connection = NetworkChannelSource::BonjourConnection{sourceText(message.bonjour().identifier())};
      break;
    default:
      break;
  }
  source.machineID = sourceText(message.machine_id());
  source.machineName = sourceText(message.machine_name());
  source.machinePassword = sourceText(message.machine_password());
  source.channelID = sourceText(message.channel_id());
  source.channelName = sourceText(message.channel_name());
  source.channelPassword = sourceText(message.channel_password());
  source.groupID = sourceText(message.group_id());
  source.groupPassword = sourceText(message.group_password());
  return source;
}

// Covers the source, locale and typing flag only; the channel's id and keywords are not written
// here. A local source goes into the nested local message, not into the older fields that
// applyChannelMessage still reads.
QVCommunicationChannel makeChannelMessage(const CommunicationChannel& channel) {
  QVCommunicationChannel message;
  if (const auto* local = std::get_if<LocalAudioSource>(&channel.source)) {
    auto* out = message.mutable_local();
    // Left unset when there is no device, since even an empty device message would read back as a
    // device with empty texts.
    if (local->device) *out->mutable_audio_device() = makeAudioDeviceMessage(*local->device);
    if (local->channel) *out->mutable_input_channel() = makeAudioChannelMessage(*local->channel);
    out->set_share_on_network(local->shareOnNetwork);
    out->set_channel_password(sourceText(local->channelPassword));
  } else {
    *message.mutable_network() = makeNetworkSourceMessage(std::get<NetworkChannelSource>(channel.source));
  }
  if (channel.speechLocale) *message.mutable_locale() = makeLocale(*channel.speechLocale);
  message.set_typing_enabled(channel.typingEnabled);
  return message;
}

// Replaces the source as a whole and sets locale and typing flag; the channel's other fields are
// not touched.
void applyChannelMessage(const QVCommunicationChannel& message, CommunicationChannel& channel) {
  switch (message.source_case()) {
    case QVCommunicationChannel::kLocal: {
      const auto& local = message.local();
      channel.source = localSource(local.has_audio_device() ? &local.audio_device() : nullptr,
                                   local.has_input_channel() ? &local.input_channel() : nullptr,
                                   local.share_on_network(), local.channel_password());
      break;
    }
    case QVCommunicationChannel::kNetwork:
      channel.source = networkSource(message.network());
      break;
    // Also taken by a payload with no source at all, which becomes a local source that is not
    // shared and has an empty password.
    default:
      // Older documents kept a local channel's device and input on the channel itself.
      channel.source = localSource(message.has_audio_device() ? &message.audio_device() : nullptr,
                                   message.has_input_channel() ? &message.input_channel() : nullptr, false, {});
      break;
  }
  // A payload without a locale clears the channel's locale instead of leaving the earlier one.
  channel.speechLocale = message.has_locale() ? foundationLocale(message.locale()) : std::nullopt;
  channel.typingEnabled = message.typing_enabled();
}

}  // namespace quorvel
