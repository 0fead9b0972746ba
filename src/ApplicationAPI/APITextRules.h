#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

// The text checks of the local API's requests.
struct APITextRules {
  // Empty once Unicode space separators and tabs are removed from both ends (line breaks stay).
  static bool isBlank(std::string_view text);
  // Canonical 8-4-4-4-12 hexadecimal, either letter case.
  static bool isUuid(std::string_view text);
  // Letters, digits, "-", "_", "@", "=", "." and ";" only.
  static bool isLocaleIdentifier(std::string_view text);
  // "all", "selected", "dynamic:" and a name (the words in any letter case), or a channel UUID.
  static bool isActionTarget(std::string_view text);
  // An absolute http or https address with a host, or a template of one: "{name}"
  // placeholders are checked as if filled with a plain word.
  static bool isWebURL(std::string_view text);
  // ASCII letters compared without regard to case.
  static bool equalsIgnoringCase(std::string_view a, std::string_view b);
  static bool isHeaderName(std::string_view text);
  // No line breaks or other control characters but tab.
  static bool isHeaderValue(std::string_view text);
  // One to five decimal digits naming a port, 0 to 65535 (as in a Host header or an origin).
  static bool isPortText(std::string_view text);
  // Optional "+" or "-", then decimal digits only, within 32 bits.
  static bool isInt32Text(std::string_view text);
  // Optional "+" or "-", then decimal digits only, within 64 bits; none otherwise.
  static std::optional<std::int64_t> parseInt64(std::string_view text);
};

}  // namespace quorvel
