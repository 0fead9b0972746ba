#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quorvel {

// Who receives this machine's shared channels right now.
struct SharingSubscribers {
  // Subscribers per shared channel, keyed by the channel id's canonical upper-case text.
  std::map<std::string, std::int64_t> perChannel;
  // Distinct subscribing machines over all channels.
  std::int64_t peers = 0;

  std::int64_t forChannel(const std::string& channelID) const {
    const auto it = perChannel.find(channelID);
    return it == perChannel.end() ? 0 : it->second;
  }
  friend bool operator==(const SharingSubscribers&, const SharingSubscribers&) = default;
};

}  // namespace quorvel
