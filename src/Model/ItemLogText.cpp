/*
 * Builds the log text for protobuf messages and for model items, masking passwords in a different
 * way for each. A message is copied, walked recursively through reflection and printed in text
 * format, with fields picked out by their names. A model item is formatted field by field, so a
 * password added to one of those format strings has to go through passwordMark by hand.
 */
#include "Model/ItemLogText.h"

#include "CommonHelpers/UuidRawValue.h"

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/text_format.h>

#include <memory>

namespace quorvel {

namespace {

constexpr const char* kRedacted = "<private>";

// Matches by the end of the name: "machine_password" has 16 characters, so the comparison starts
// at 8 and succeeds. The size check comes first because a shorter name would make the subtraction
// wrap around.
bool isPasswordField(const google::protobuf::FieldDescriptor& field) {
  const std::string& name = field.name();
  constexpr std::string_view suffix = "password";
  return field.type() == google::protobuf::FieldDescriptor::TYPE_STRING && name.size() >= suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void redactPasswords(google::protobuf::Message& message) {
  const auto* reflection = message.GetReflection();
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  // ListFields returns just the fields that are set. MutableMessage below therefore doesn't create
  // submessages that would then show up in the text.
  reflection->ListFields(message, &fields);
  for (const auto* field : fields) {
    if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) {
      if (field->is_map()) continue;
      if (field->is_repeated()) {
        for (int i = 0; i < reflection->FieldSize(message, field); ++i) {
          redactPasswords(*reflection->MutableRepeatedMessage(&message, field, i));
        }
      } else {
        redactPasswords(*reflection->MutableMessage(&message, field));
      }
    } else if (isPasswordField(*field)) {
      if (field->is_repeated()) {
        for (int i = 0; i < reflection->FieldSize(message, field); ++i) {
          reflection->SetRepeatedString(&message, field, i, kRedacted);
        }
      } else {
        reflection->SetString(&message, field, kRedacted);
      }
    }
  }
}

// Tells a set password from an empty one without showing its text or length.
const char* passwordMark(const QString& password) { return password.isEmpty() ? "none" : kRedacted; }

}  // namespace

std::string redactedText(const google::protobuf::Message& message) {
  // Redaction overwrites fields in place, so it works on a copy and leaves the caller's message
  // intact. New() creates the same concrete type, which the reflection calls depend on.
  std::unique_ptr<google::protobuf::Message> copy(message.New());
  copy->CopyFrom(message);
  redactPasswords(*copy);
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  printer.SetHideUnknownFields(true);
  std::string text;
  printer.PrintToString(*copy, &text);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // The message's short type name comes first; a message with nothing to print gives the name and
  // an empty pair of braces.
  return copy->GetDescriptor()->name() + " { " + text + " }";
}

std::string loggableDescription(const CommunicationItem& item) {
  const std::string id = UuidRawValue::toStdString(item.id());
  if (const auto* group = item.group()) {
    return fmt::format("Group {} \"{}\" members: {} shared: {} group password: {}", id, group->name.toStdString(),
                       group->channels.size(), group->shareOnNetwork, passwordMark(group->groupPassword));
  }
  // Not a group, so it must be a channel; the pointer isn't checked.
  const auto& channel = *item.channel();
  if (const auto* network = std::get_if<NetworkChannelSource>(&channel.source)) {
    return fmt::format(
        "Channel {} \"{}\" network source machine: {} channel: {} group: {} machine password: {} "
        "channel password: {} group password: {}",
        id, channel.name.toStdString(), network->machineID.toStdString(), network->channelID.toStdString(),
        network->groupID.toStdString(), passwordMark(network->machinePassword),
        passwordMark(network->channelPassword), passwordMark(network->groupPassword));
  }
  const auto& local = std::get<LocalAudioSource>(channel.source);
  return fmt::format("Channel {} \"{}\" local source device: {} input: {} shared: {} channel password: {}", id,
                     channel.name.toStdString(),
                     local.device ? local.device->shortDescription().toStdString() : std::string("none"),
                     local.channel ? local.channel->description().toStdString() : std::string("none"),
                     local.shareOnNetwork, passwordMark(local.channelPassword));
}

}  // namespace quorvel
