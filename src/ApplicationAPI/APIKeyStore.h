#pragma once

#include <optional>
#include <string>

namespace quorvel {

// Keeps one secret text per service and account: in the Secret Service, or, where none
// runs, in a file only the user can read (with a warning in the log). Thread-safe.
class APIKeyStore {
 public:
  struct Options {
    std::string service = "com.quorvel.application-api";
    std::string account = "api-key";
    // Folder of the fallback file; empty means the application's data folder.
    std::string fallbackDirectory;
    // False keeps the secret in the fallback file only.
    bool useSecretService = true;
  };

  APIKeyStore();
  explicit APIKeyStore(Options options);

  // Replaces the stored secret; false when it could not be stored.
  bool saveKey(const std::string& key) const;
  // None when there is none or it cannot be read.
  std::optional<std::string> loadKey() const;
  // True when no secret remains.
  bool deleteKey() const;

  std::string fallbackFilePath() const;

 private:
  Options options_;
};

}  // namespace quorvel
