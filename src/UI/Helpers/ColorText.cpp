#include "UI/Helpers/ColorText.h"

namespace quorvel {

RgbaColor rgbaComponents(const QColor& color) {
  if (!color.isValid()) return RgbaColor{0.5, 0.5, 0.5, 1.0};
  // Extended sRGB keeps wide-gamut components outside 0…1 instead of clipping them.
  const QColor srgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
  return RgbaColor{srgb.redF(), srgb.greenF(), srgb.blueF(), srgb.alphaF()};
}

}  // namespace quorvel
