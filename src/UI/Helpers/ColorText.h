#pragma once

#include "DocumentSchema/RgbaColor.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

namespace quorvel {

// Six-digit hexadecimal colour text: surrounding white space is ignored and one leading "#"
// is dropped; the six characters are read as one hexadecimal integer (a leading "+" is a
// sign, a leading "-" only with all zeros). Three- and eight-digit forms give no colour.
// The colour is opaque sRGB.
std::optional<RgbaColor> colorFromHexText(QStringView text);

// "#" and the red, green and blue components times 255 as upper-case pairs, rounded half
// away from zero; components outside 0…1 are clamped, alpha is not written.
QString hexText(const RgbaColor& color);

// The colour's sRGB components; a colour with no sRGB form (an invalid QColor) gives
// opaque mid-grey.
RgbaColor rgbaComponents(const QColor& color);

}  // namespace quorvel
