#pragma once

#include <chrono>

namespace quorvel {

// The numbers of a stored automation as runs use them. Reading a configuration applies them to
// NaN and Infinity only, so such a document keeps working and can always be listed; the executor
// and the views apply them to whatever reaches them.
namespace AutomationLimits {

// A delay longer than this waits this long (a larger one cannot be expressed as a deadline).
inline constexpr std::chrono::hours kLongestDelay{24 * 365 * 10};
// Longest wait for one HTTP action, whatever its stored timeout says.
inline constexpr double kLongestHttpTimeout = 600;
inline constexpr double kDefaultHttpTimeout = 30;
inline constexpr double kDefaultFlashDuration = 0.5;
inline constexpr double kDefaultFontSize = 34;

// Zero, negative and NaN wait not at all; longer than kLongestDelay waits that long.
double stepDelay(double seconds);
// Not above zero or not finite: the default; above the longest: the longest.
double httpTimeout(double seconds);
// Not above zero or not finite: the default.
double flashDuration(double seconds);
double fontSize(double points);
// Not above zero or NaN: none; beyond kLongestDelay (Infinity included): that long.
double cooldown(double seconds);
// A ramp that cannot be timed (not above zero or not finite) jumps from start to end.
double rampDuration(double seconds);

}  // namespace AutomationLimits
}  // namespace quorvel
