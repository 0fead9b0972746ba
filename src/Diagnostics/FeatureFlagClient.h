#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// The source of feature-flag values. Nothing when the client holds no value for the key.
// Calls come from any thread.
class FeatureFlagClient {
 public:
  virtual ~FeatureFlagClient() = default;
  virtual std::optional<bool> boolValue(const QString& key) const = 0;
};

}  // namespace quorvel
