/*
 * Maps stored numbers to usable ones through comparisons that NaN fails, so NaN falls to the
 * default or to zero.
 */
#include "Model/AutomationLimits.h"

#include <algorithm>
#include <cmath>

namespace quorvel::AutomationLimits {
namespace {

double longestSeconds() { return double(std::chrono::duration_cast<std::chrono::seconds>(kLongestDelay).count()); }

double positiveOr(double value, double fallback) { return value > 0 && std::isfinite(value) ? value : fallback; }

}  // namespace

// Infinity passes the test and is cut to ten years of 365 days, 315360000 seconds.
double stepDelay(double seconds) { return seconds > 0 ? std::min(seconds, longestSeconds()) : 0.0; }

// The default is chosen before the cap, so Infinity gives 30 while 1000 gives 600.
double httpTimeout(double seconds) { return std::min(positiveOr(seconds, kDefaultHttpTimeout), kLongestHttpTimeout); }

double flashDuration(double seconds) { return positiveOr(seconds, kDefaultFlashDuration); }

double fontSize(double points) { return positiveOr(points, kDefaultFontSize); }

double cooldown(double seconds) { return seconds > 0 ? std::min(seconds, longestSeconds()) : 0.0; }

double rampDuration(double seconds) { return positiveOr(seconds, 0.0); }

}  // namespace quorvel::AutomationLimits
