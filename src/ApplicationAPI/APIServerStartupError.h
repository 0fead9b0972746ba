#pragma once

#include <string>

namespace quorvel {

// Why the local API server did not start.
struct APIServerStartupError {
  enum class Kind { bindFailed, tlsContextFailed };
  enum class BindFailureReason { unknownErrno, addressInUse, permissionDenied, addressUnavailable, other };

  Kind kind = Kind::bindFailed;
  BindFailureReason reason = BindFailureReason::other;
  // The errno of `unknownErrno`.
  int errnoValue = 0;
  std::string message;

  // Classifies a failed bind by its errno; `isSystemError` false gives `other`.
  static APIServerStartupError bindFailed(bool isSystemError, int errnoValue, std::string message);
  static APIServerStartupError tlsContextFailed(std::string message) {
    return {Kind::tlsContextFailed, BindFailureReason::other, 0, std::move(message)};
  }

  // Only a taken or missing address may free up by itself.
  bool isRetryable() const {
    return kind == Kind::bindFailed &&
           (reason == BindFailureReason::addressInUse || reason == BindFailureReason::addressUnavailable);
  }

  std::string description() const;

  bool operator==(const APIServerStartupError&) const = default;
};

}  // namespace quorvel
