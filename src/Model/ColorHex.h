#pragma once

#include "DocumentSchema/RgbaColor.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace quorvel {

// The one rule for six-digit hexadecimal colour text ("#RRGGBB"), read wherever a person, the
// local API or a sharing peer hands one over and written wherever one is shown or sent.
struct ColorHex {
  // Surrounding white space and line ends are ignored and one leading "#" is dropped; the six
  // characters left are read as one hexadecimal integer (a leading "+" is a sign, a leading
  // "-" passes only with all zeros). Any other length or character gives no colour. The
  // colour is opaque sRGB.
  static std::optional<RgbaColor> parse(QStringView text);

  // "#" and the red, green and blue components times 255 as upper-case pairs, rounded half
  // away from zero and kept within a byte; a component that is not a number reads as the
  // mid-grey of a colour with no sRGB form. Alpha is not written.
  static QString format(const RgbaColor& color);
};

}  // namespace quorvel
