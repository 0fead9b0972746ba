/*
 * Answers password checks and discovery from the channels and groups it holds as plain values. The
 * machine's ID, name and password are fixed at construction and read without a lock; the two lists
 * are replaced whole and read under one mutex. Channel and group checks both end in
 * passwordMatches(), groups by way of a copy that group() takes. Discovery tells peers whether a
 * password is needed, not the password itself.
 */
#include "NetworkBroadcast/SharingCatalog.h"

#include "NetworkBroadcast/SecretCompare.h"

#include <algorithm>

namespace quorvel {

namespace {

bool passwordMatches(const std::optional<std::string>& required, const std::optional<std::string>& given) {
  if (!required) return true;
  // Hash even when nothing was given, so the answer takes the same time either way.
  const bool equal = secretsEqual(given.value_or(std::string()), *required);
  // A missing password is kept apart from an empty one: if the required password is empty and none
  // was given, the comparison is equal but the answer is still false.
  return given.has_value() && equal;
}

}  // namespace

SharingCatalog::SharingCatalog(std::string machineID, std::string machineName, std::string machinePassword)
    : machineID_(std::move(machineID)),
      machineName_(std::move(machineName)),
      machinePassword_(std::move(machinePassword)) {}

void SharingCatalog::setChannels(std::vector<Channel> channels) {
  std::lock_guard lock(mutex_);
  channels_ = std::move(channels);
}

void SharingCatalog::setGroups(std::vector<Group> groups) {
  std::lock_guard lock(mutex_);
  groups_ = std::move(groups);
}

bool SharingCatalog::machinePasswordMatches(std::string_view given) const {
  return secretsEqual(given, machinePassword_);
}

bool SharingCatalog::channelPasswordMatches(const std::string& channelID,
                                            const std::optional<std::string>& given) const {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(channels_.begin(), channels_.end(),
                               [&](const Channel& channel) { return channel.id == channelID; });
  if (it == channels_.end()) return false;
  return passwordMatches(it->password, given);
}

bool SharingCatalog::groupPasswordMatches(const std::string& groupID, const std::optional<std::string>& given) const {
  // group() locks and returns a copy, so the comparison below runs without the mutex. Holding the
  // lock here as well would deadlock, because std::mutex is not recursive.
  const auto found = group(groupID);
  if (!found) return false;
  return passwordMatches(found->password, given);
}

bool SharingCatalog::groupContainsChannel(const std::string& groupID, const std::string& channelID) const {
  const auto found = group(groupID);
  if (!found) return false;
  // Looks only at the group's own list of IDs; whether channels_ holds such a channel is not
  // checked.
  return std::find(found->channelIDs.begin(), found->channelIDs.end(), channelID) != found->channelIDs.end();
}

std::optional<SharingCatalog::Group> SharingCatalog::group(const std::string& groupID) const {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.id == groupID; });
  if (it == groups_.end()) return std::nullopt;
  return *it;
}

std::vector<SharingCatalog::Group> SharingCatalog::groups() const {
  std::lock_guard lock(mutex_);
  return groups_;
}

sharing::SharedChannelInfo SharingCatalog::channelInfo(const Channel& channel) {
  sharing::SharedChannelInfo info;
  info.set_channel_id(channel.id);
  info.set_channel_name(channel.name);
  info.set_requires_password(channel.password.has_value());
  info.set_language_code(channel.languageCode);
  return info;
}

sharing::DiscoveryResponse SharingCatalog::discoveryResponse() const {
  sharing::DiscoveryResponse response;
  response.set_machine_id(machineID_);
  response.set_machine_name(machineName_);
  response.set_protocol_version("1.0");
  // An empty machine password means none is needed, whereas an empty channel or group password is
  // still announced as required.
  response.set_machine_requires_password(!machinePassword_.empty());
  // One lock covers both loops, but setChannels() and setGroups() lock separately, so an answer
  // built between them can pair new channels with old groups.
  std::lock_guard lock(mutex_);
  for (const auto& channel : channels_) *response.add_channels() = channelInfo(channel);
  for (const auto& group : groups_) {
    auto* info = response.add_groups();
    info->set_group_id(group.id);
    info->set_group_name(group.name);
    for (const auto& id : group.channelIDs) info->add_channel_ids(id);
    info->set_color_hex(group.colorHex);
    info->set_requires_password(group.password.has_value());
  }
  return response;
}

}  // namespace quorvel
