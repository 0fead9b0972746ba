#pragma once

#include "APIBridge/BridgeContext.h"

#include <string>

namespace quorvel {

// The configuration's keywords and a channel's own, as the local API changes them (main thread).
class BridgeKeywords {
 public:
  explicit BridgeKeywords(const BridgeContext& context) : context_(context) {}

  APIResult<APIKeyword> createKeyword(const APICreateKeyword& body) const;
  APIResult<APIKeyword> updateKeyword(const std::string& id, const APIUpdateKeyword& body) const;
  APIResult<void> deleteKeyword(const std::string& id) const;
  APIResult<APIKeyword> addChannelKeyword(const std::string& channelId, const APICreateKeyword& body) const;
  APIResult<void> removeChannelKeyword(const std::string& channelId, const std::string& keywordId) const;

 private:
  const BridgeContext& context_;
};

}  // namespace quorvel
