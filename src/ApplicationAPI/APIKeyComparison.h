#pragma once

#include <string_view>

namespace quorvel {

// Compares a key a client sent with the configured one in time that does not depend on
// where they differ, nor on the length of the common prefix.
struct APIKeyComparison {
  static bool matches(std::string_view given, std::string_view key);
};

}  // namespace quorvel
