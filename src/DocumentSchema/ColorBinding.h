#pragma once

#include "DocumentSchema/DocumentTypes.h"
#include "DocumentSchema/RgbaColor.h"

#include <functional>

namespace quorvel {

// Two-way binding of a colour picker to a stored colour: the picker sees the colour
// opaque; what the user picks, alpha included, replaces the whole stored message.
class ColorBinding {
 public:
  ColorBinding(std::function<QVColor()> read, std::function<void(const QVColor&)> write);

  RgbaColor get() const;
  void set(const RgbaColor& color) const;

 private:
  std::function<QVColor()> read_;
  std::function<void(const QVColor&)> write_;
};

}  // namespace quorvel
