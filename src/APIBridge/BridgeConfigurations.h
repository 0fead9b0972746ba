#pragma once

#include "APIBridge/BridgeContext.h"

#include <optional>
#include <string>

namespace quorvel {

// The saved configurations as the local API creates, renames, removes, activates, imports and
// exports them (main thread).
class BridgeConfigurations {
 public:
  explicit BridgeConfigurations(const BridgeContext& context) : context_(context) {}

  APIResult<APIRecord> createConfiguration(const std::string& name) const;
  APIResult<APIRecord> updateConfiguration(const std::string& id, const std::string& name) const;
  APIResult<void> deleteConfiguration(const std::string& id) const;
  APIResult<APIRecord> activateConfiguration(const std::string& id) const;
  // Answered after the import's last slice; a quit before it appends nothing and leaves the
  // call unanswered, as any call the closing server drops.
  void importConfiguration(const std::string& base64Data, const std::optional<std::string>& name,
                           APIDataSource::RecordResult reply) const;
  APIResult<APIRecord> exportConfiguration(const std::string& id) const;

 private:
  const BridgeContext& context_;
};

}  // namespace quorvel
