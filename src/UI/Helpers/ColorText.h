#pragma once

#include "DocumentSchema/RgbaColor.h"

#include <QColor>

namespace quorvel {

// The colour's sRGB components; a colour with no sRGB form (an invalid QColor) gives
// opaque mid-grey.
RgbaColor rgbaComponents(const QColor& color);

}  // namespace quorvel
