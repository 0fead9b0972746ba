#pragma once

#include "NetworkBroadcast/SharingMessages.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// What this machine shares, as the one-shot calls (discovery and password checks) read it.
// The server writes it on its strand; gRPC threads read it without waiting for that strand,
// so a server that is stopping never holds up an answer. Thread-safe.
class SharingCatalog {
 public:
  struct Channel {
    std::string id;
    std::string name;
    std::string languageCode;
    std::optional<std::string> password;
  };
  struct Group {
    std::string id;
    std::string name;
    std::vector<std::string> channelIDs;
    std::string colorHex;
    std::optional<std::string> password;  // an empty password is still a password
  };

  SharingCatalog(std::string machineID, std::string machineName, std::string machinePassword);

  void setChannels(std::vector<Channel> channels);
  void setGroups(std::vector<Group> groups);

  bool machinePasswordMatches(std::string_view given) const;
  bool machineRequiresPassword() const { return !machinePassword_.empty(); }
  // No channel: false. No password: true. Otherwise the given one must match exactly.
  bool channelPasswordMatches(const std::string& channelID, const std::optional<std::string>& given) const;
  bool groupPasswordMatches(const std::string& groupID, const std::optional<std::string>& given) const;
  bool groupContainsChannel(const std::string& groupID, const std::string& channelID) const;
  std::optional<Group> group(const std::string& groupID) const;
  std::vector<Group> groups() const;

  sharing::DiscoveryResponse discoveryResponse() const;
  static sharing::SharedChannelInfo channelInfo(const Channel& channel);

 private:
  const std::string machineID_;
  const std::string machineName_;
  const std::string machinePassword_;
  mutable std::mutex mutex_;
  std::vector<Channel> channels_;
  std::vector<Group> groups_;
};

}  // namespace quorvel
