#include "Model/ChannelSourceConversion.h"

#include "DocumentSchema/PlatformConversions.h"

#include <algorithm>

namespace quorvel {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }
std::string text(const QString& value) { return value.toStdString(); }

LocalAudioSource localSource(const QVAudioDevice* device, const QVAudioChannel* channel, bool shareOnNetwork,
                             const std::string& channelPassword) {
  LocalAudioSource source;
  if (device) source.device = audioDevice(*device);
  source.refreshChannel();
  if (channel) source.channel = audioChannel(*channel);
  source.shareOnNetwork = shareOnNetwork;
  source.channelPassword = text(channelPassword);
  return source;
}

}  // namespace

QVAudioChannel makeAudioChannelMessage(const AudioChannelDescriptor& channel) {
  QVAudioChannel message;
  message.set_index(channel.index);
  message.set_name(channel.name ? text(*channel.name) : std::string());
  message.set_stream_index(channel.streamIndex);
  message.set_buffer_index(0);
  return message;
}

AudioChannelDescriptor audioChannel(const QVAudioChannel& message) {
  return AudioChannelDescriptor(message.index(), text(message.name()), message.stream_index());
}

QVAudioDevice makeAudioDeviceMessage(const AudioDeviceDescriptor& device) {
  QVAudioDevice message;
  message.set_identifier(text(device.identifier));
  message.set_name(text(device.name));
  for (const auto& c : device.inputChannels) *message.add_input_channels() = makeAudioChannelMessage(c);
  for (const auto& c : device.outputChannels) *message.add_output_channels() = makeAudioChannelMessage(c);
  return message;
}

AudioDeviceDescriptor audioDevice(const QVAudioDevice& message) {
  AudioDeviceDescriptor device;
  device.identifier = text(message.identifier());
  device.name = text(message.name());
  for (const auto& c : message.input_channels()) device.inputChannels.push_back(audioChannel(c));
  for (const auto& c : message.output_channels()) device.outputChannels.push_back(audioChannel(c));
  return device;
}

QVNetworkChannelSource makeNetworkSourceMessage(const NetworkChannelSource& source) {
  QVNetworkChannelSource message;
  if (source.connection) {
    if (const auto* manual = std::get_if<NetworkChannelSource::ManualConnection>(&*source.connection)) {
      message.mutable_manual()->set_host(text(manual->host));
      message.mutable_manual()->set_port(manual->port);
    } else {
      message.mutable_bonjour()->set_identifier(
          text(std::get<NetworkChannelSource::BonjourConnection>(*source.connection).machineID));
    }
  }
  message.set_machine_id(text(source.machineID));
  message.set_machine_name(text(source.machineName));
  message.set_machine_password(text(source.machinePassword));
  message.set_channel_id(text(source.channelID));
  message.set_channel_name(text(source.channelName));
  message.set_channel_password(text(source.channelPassword));
  message.set_group_id(text(source.groupID));
  message.set_group_password(text(source.groupPassword));
  return message;
}

NetworkChannelSource networkSource(const QVNetworkChannelSource& message) {
  NetworkChannelSource source;
  switch (message.connection_case()) {
    case QVNetworkChannelSource::kManual:
      source.connection = NetworkChannelSource::ManualConnection{
          text(message.manual().host()), static_cast<std::uint16_t>(std::min<std::uint32_t>(message.manual().port(), 65535))};
      break;
    case QVNetworkChannelSource::kBonjour:
      source.connection = NetworkChannelSource::BonjourConnection{text(message.bonjour().identifier())};
      break;
    default:
      break;
  }
  source.machineID = text(message.machine_id());
  source.machineName = text(message.machine_name());
  source.machinePassword = text(message.machine_password());
  source.channelID = text(message.channel_id());
  source.channelName = text(message.channel_name());
  source.channelPassword = text(message.channel_password());
  source.groupID = text(message.group_id());
  source.groupPassword = text(message.group_password());
  return source;
}

QVCommunicationChannel makeChannelMessage(const CommunicationChannel& channel) {
  QVCommunicationChannel message;
  if (const auto* local = std::get_if<LocalAudioSource>(&channel.source)) {
    auto* out = message.mutable_local();
    if (local->device) *out->mutable_audio_device() = makeAudioDeviceMessage(*local->device);
    if (local->channel) *out->mutable_input_channel() = makeAudioChannelMessage(*local->channel);
    out->set_share_on_network(local->shareOnNetwork);
    out->set_channel_password(text(local->channelPassword));
  } else {
    *message.mutable_network() = makeNetworkSourceMessage(std::get<NetworkChannelSource>(channel.source));
  }
  if (channel.speechLocale) *message.mutable_locale() = makeLocale(*channel.speechLocale);
  message.set_typing_enabled(channel.typingEnabled);
  return message;
}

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
    default:
      // Older documents kept a local channel's device and input on the channel itself.
      channel.source = localSource(message.has_audio_device() ? &message.audio_device() : nullptr,
                                   message.has_input_channel() ? &message.input_channel() : nullptr, false, {});
      break;
  }
  channel.speechLocale = message.has_locale() ? foundationLocale(message.locale()) : std::nullopt;
  channel.typingEnabled = message.typing_enabled();
}

}  // namespace quorvel
