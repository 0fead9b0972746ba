#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// Text another machine sent, bounded as this program bounds text from its own callers, so
// no peer can make it store, lay out or log megabytes.
struct PeerText {
  // Names and identifiers: machines, channels, groups.
  static constexpr std::size_t kMaxNameBytes = 1024;
  // One transcript entry's text.
  static constexpr std::size_t kMaxEntryTextBytes = 64 * 1024;

  // A name or identifier of at most kMaxNameBytes of UTF-8.
  static QString name(const std::string& bytes);
  // Cuts an entry's text to kMaxEntryTextBytes; true when it was longer.
  static bool boundEntryText(std::string& text);
  // The length of the longest prefix of `text` of at most `limit` bytes that ends on a
  // UTF-8 character boundary.
  static std::size_t characterBoundary(std::string_view text, std::size_t limit);
};

}  // namespace quorvel
