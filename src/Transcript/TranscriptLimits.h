#pragma once

#include <cstddef>

namespace quorvel {

// The transcript trims only when it already holds more than this many entries, oldest
// first, before appending; after any append it holds at most kTranscriptEntryLimit + 1.
// The local API, the views and sharing read this constant instead of repeating the number.
inline constexpr std::size_t kTranscriptEntryLimit = 3000;

// The most entries the transcript can hold right after an append.
inline constexpr std::size_t kTranscriptMaximumHeldEntries = kTranscriptEntryLimit + 1;

}  // namespace quorvel
