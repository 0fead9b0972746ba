#pragma once

namespace quorvel {

// Whether the machine has a usable network path, as the path monitor reports it.
enum class NetworkPathStatus { satisfied, unsatisfied, requiresConnection };

}  // namespace quorvel
