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

  APIResult<APISessionConfiguration> createConfiguration(const std::string& name) const;
  APIResult<APISessionConfiguration> updateConfiguration(const std::string& id, const std::string& name) const;
  APIResult<void> deleteConfiguration(const std::string& id) const;
  APIResult<APISessionConfiguration> activateConfiguration(const std::string& id) const;
  // Answered after the import's last slice; a quit before it appends nothing and leaves the
  // call unanswered, as any call the closing server drops.
  void importConfiguration(const std::string& base64Data, const std::optional<std::string>& name,
                           APIDataSource::Reply<APIResult<APISessionConfiguration>> reply) const;
  APIResult<APIExportConfiguration> exportConfiguration(const std::string& id) const;

 private:
  const BridgeContext& context_;
};

}  // namespace quorvel
