#pragma once

#include "APIBridge/BridgeContext.h"

#include <optional>
#include <string>

namespace quorvel {

// The configuration's automations as the local API changes and runs them (main thread).
class BridgeAutomations {
 public:
  explicit BridgeAutomations(const BridgeContext& context) : context_(context) {}

  APIResult<APIRecord> createAutomation(const APICreateAutomation& body) const;
  APIResult<APIRecord> updateAutomation(const std::string& id, const APIUpdateAutomation& body) const;
  APIResult<void> deleteAutomation(const std::string& id) const;
  APIResult<APIRecord> setAutomationEnabled(const std::string& id, bool enabled) const;
  APIResult<void> triggerAutomation(const std::string& id) const;
  // Hands the request to the automation engine, which alone matches and runs webhooks; not
  // found when it holds no automation on that path.
  APIResult<void> triggerWebhook(const std::string& path, const std::optional<std::string>& body,
                                 const std::string& method, const APIQuery& query) const;

 private:
  const BridgeContext& context_;
};

}  // namespace quorvel
