#pragma once

#include "APIBridge/BridgeContext.h"

#include <optional>
#include <string>

namespace quorvel {

// The configuration's automations as the local API changes and runs them (main thread).
class BridgeAutomations {
 public:
  explicit BridgeAutomations(const BridgeContext& context) : context_(context) {}

  APIResult<APIAutomation> createAutomation(const APICreateAutomation& body) const;
  APIResult<APIAutomation> updateAutomation(const std::string& id, const APIUpdateAutomation& body) const;
  APIResult<void> deleteAutomation(const std::string& id) const;
  APIResult<APIAutomation> setAutomationEnabled(const std::string& id, bool enabled) const;
  APIResult<void> triggerAutomation(const std::string& id) const;
  // Hands the request to the automation engine, which alone matches and runs webhooks; not
  // found when it holds no automation on that path.
  APIResult<void> triggerWebhook(const std::string& path, const std::optional<std::string>& body,
                                 const std::string& method, const APIQuery& query) const;

 private:
  const BridgeContext& context_;
};

}  // namespace quorvel
