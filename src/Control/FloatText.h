#pragma once

#include <QString>

namespace quorvel {

// Shortest text that reads back as the same value, with a fractional part for integral values
// in plain notation (1 -> "1.0", 0.5 -> "0.5"); very large or small magnitudes use exponent form.
QString floatText(float value);
QString doubleText(double value);

}  // namespace quorvel
