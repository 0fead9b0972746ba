#pragma once

#include <cstdint>

namespace quorvel {

// How many subscribers a sharing machine serves. A subscriber holds another machine's group
// to the same number of members: more could never all be served.
namespace PublisherCapacity {

// Subscribers of one shared channel.
inline constexpr std::int64_t kMaxSubscribersPerChannel = 10;
// Subscribers of all shared channels together.
inline constexpr std::int64_t kMaxSubscribers = 100;

}  // namespace PublisherCapacity
}  // namespace quorvel
