#include "DocumentSchema/RgbaColor.h"

namespace quorvel {

QColor RgbaColor::toQColor() const {
  // ExtendedRgb keeps components outside 0…1 instead of clamping them.
  return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                          static_cast<float>(alpha));
}

}  // namespace quorvel
