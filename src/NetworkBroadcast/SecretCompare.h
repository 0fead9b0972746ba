#pragma once

#include <string_view>

namespace quorvel {

// Compares two secrets in time that does not depend on where they differ or on their
// lengths' relation (both are hashed first), so a peer cannot guess a password by timing.
bool secretsEqual(std::string_view given, std::string_view expected);

}  // namespace quorvel
