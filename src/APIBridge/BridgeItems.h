#pragma once

#include "APIBridge/BridgeContext.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Channels, groups, their order and selection, and what is said into a channel's transcript,
// as the local API changes them (main thread).
class BridgeItems {
 public:
  explicit BridgeItems(const BridgeContext& context) : context_(context) {}

  APIResult<APIChannel> createChannel(const APICreateChannel& body) const;
  APIResult<APIChannel> updateChannel(const std::string& id, const APIUpdateChannel& body) const;
  APIResult<void> deleteChannel(const std::string& id) const;
  APIResult<APIGroup> createGroup(const APICreateGroup& body) const;
  APIResult<APIGroup> updateGroup(const std::string& id, const APIUpdateGroup& body) const;
  APIResult<void> deleteGroup(const std::string& id) const;
  APIResult<void> reorderItems(const std::vector<std::string>& ids) const;
  APIResult<void> selectChannel(const std::string& id) const;
  // Selects the item `step` places from the selected one, cycling; none when there are none.
  APIResult<std::optional<APICommunicationItem>> selectStep(int step) const;
  APIResult<void> sendText(const std::string& channelId, const std::string& text) const;
  APIResult<void> clearTranscript(const std::optional<std::string>& channelId) const;
  APIResult<void> markTranscriptRead(const std::optional<std::string>& channelId) const;

 private:
  // The group `id` as the configuration now holds it, with a note when members of `asked` were
  // left out (they named no channel of it), so that a write is answered with what was stored.
  APIResult<APIGroup> storedGroupRecord(const QUuid& id, const std::optional<std::vector<std::string>>& asked) const;

  const BridgeContext& context_;
};

}  // namespace quorvel
