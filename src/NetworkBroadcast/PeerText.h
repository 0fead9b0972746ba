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
  // A message shown on one line, such as why a call failed.
  static constexpr std::size_t kMaxLineBytes = 1024;

  // A name or identifier of at most kMaxNameBytes of UTF-8.
  static QString name(const std::string& bytes);
  // A name people read (a machine's, a channel's, a group's): bounded as name() and made safe
  // for a label as line().
  static QString label(const std::string& bytes);
  // A text that may hold another machine's words (a call's status message), made safe for a
  // one-line label: at most kMaxLineBytes of UTF-8; line breaks and tabs become spaces, any other
  // control character and the marks that reorder text become U+FFFD, so it can neither split,
  // hide nor reverse what the line shows.
  static QString line(const QString& text);
  // An entry's text made safe to show, store and echo under the same rule as line(), its
  // lines kept: every line break ("\r\n", "\r", U+2028 and the others) becomes "\n", a tab a
  // space, any other control character and the marks that reorder text U+FFFD. Bytes that are
  // not UTF-8 become U+FFFD too.
  static void cleanEntryText(std::string& text);
  // Cuts an entry's text to kMaxEntryTextBytes; true when it was longer.
  static bool boundEntryText(std::string& text);
  // The length of the longest prefix of `text` of at most `limit` bytes that ends on a
  // UTF-8 character boundary.
  static std::size_t characterBoundary(std::string_view text, std::size_t limit);
};

}  // namespace quorvel
