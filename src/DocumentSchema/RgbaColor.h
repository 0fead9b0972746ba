#pragma once

#include <QColor>

namespace quorvel {

// A colour as the document and the model keep it: sRGB components as doubles, passed on
// without clamping or rounding. QColor keeps 16 bits per channel, so it is only for painting.
struct RgbaColor {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double alpha = 1.0;

  bool operator==(const RgbaColor&) const = default;

  QColor toQColor() const;
};

}  // namespace quorvel
