/*
 * Passes colours between a picker and its store through two functions, keeping no copy, so each
 * get() reads the current value.
 */
#include "DocumentSchema/ColorBinding.h"

#include "DocumentSchema/PlatformConversions.h"

namespace quorvel {

// Both functions must be callable; calling an empty one throws.
ColorBinding::ColorBinding(std::function<QVColor()> read, std::function<void(const QVColor&)> write)
    : read_(std::move(read)), write_(std::move(write)) {}

RgbaColor ColorBinding::get() const { return displayColor(read_(), false); }

void ColorBinding::set(const RgbaColor& color) const { write_(makeColor(color)); }

}  // namespace quorvel
