#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

// The one rule for turning a flash's duration into something the windows can draw, shared by
// the wash a window draws itself and the window-level flash.
struct FlashTiming {
  // Shorter (or unusable) durations are drawn this long, so a flash is seen and never spins.
  static constexpr double kMinimumDuration = 0.1;

  static double usableDuration(double seconds) {
    if (!std::isfinite(seconds)) return kMinimumDuration;
    return std::max(seconds, kMinimumDuration);
  }

  // Whether two opacities look different: a painter shows 256 levels. A long fade moves by far
  // less than one level a frame, and drawing the window again for no visible change would keep
  // a core busy for as long as the flash runs.
  static bool looksDifferent(double a, double b) { return level(a) != level(b); }
  // `opacity` in the steps a screen shows, 0 to 1.
  static double shownOpacity(double opacity) { return double(level(opacity)) / 255.0; }

  // Whole milliseconds for a timer or an animation: 0 for nothing usable, and never so many
  // that adding two of them overflows.
  static int milliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return static_cast<int>(std::min(seconds * 1000.0, double(std::numeric_limits<int>::max() / 2)));
  }
 private:
  static long level(double opacity) {
    if (!(opacity > 0)) return 0;
    return std::lround(std::min(opacity, 1.0) * 255.0);
  }
};

}  // namespace quorvel
