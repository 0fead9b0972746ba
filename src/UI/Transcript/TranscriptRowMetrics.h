#pragma once

#include <algorithm>
#include <cmath>

namespace quorvel {

// Point sizes of a transcript row derived from the window's transcript font size F.
struct TranscriptRowMetrics {
  double iconSize = 28;
  double nameSize = 14;
  double smallSize = 13;
  double textSize = 20;

  static TranscriptRowMetrics forFontSize(double f) {
    TranscriptRowMetrics m;
    const double scaled = 0.7 * f;
    m.iconSize = (std::isnan(scaled) || scaled < 8) ? 16 : 2 * std::min(scaled, 20.0);
    m.nameSize = std::min(std::max(0.7 * f, 5.0), 25.0);
    m.smallSize = std::min(std::max(0.65 * f, 5.0), 25.0);
    m.textSize = f;
    return m;
  }
};

}  // namespace quorvel
