#pragma once

#include <optional>
#include <string>

namespace quorvel {

// The local API key: 32 random bytes as unpadded URL-safe base64 (43 characters),
// kept in the keychain under "com.quorvel.application-api" / "api-key".
struct PSKUtility {
  static std::string generateKey();
  static bool saveKey(const std::string& key);
  static std::optional<std::string> loadKey();
  static bool deleteKey();
};

}  // namespace quorvel
