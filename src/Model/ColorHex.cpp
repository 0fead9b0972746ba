#include "Model/ColorHex.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// The integer rules for text in radix 16: optional sign, at least one digit, nothing else;
// a negative value has no unsigned form, so "-" only passes when the digits are all zero.
std::optional<unsigned> parseUnsignedHex(QStringView text) {
  bool negative = false;
  if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text = text.mid(1);
  }
  if (text.isEmpty()) return std::nullopt;
  unsigned value = 0;
  for (QChar c : text) {
    const int digit = hexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  if (negative && value != 0) return std::nullopt;
  return value;
}

int byteOf(double component) {
  if (std::isnan(component)) component = 0.5;
  return static_cast<int>(std::round(std::clamp(component, 0.0, 1.0) * 255.0));
}

}  // namespace

std::optional<RgbaColor> ColorHex::parse(QStringView text) {
  text = text.trimmed();
  if (text.startsWith(u'#')) text = text.mid(1);
  // Six user-perceived characters: any non-ASCII character or CR LF pair fails as a digit
  // anyway, so counting UTF-16 units gives the same answer.
  if (text.size() != 6) return std::nullopt;
  const auto value = parseUnsignedHex(text);
  if (!value) return std::nullopt;
  return RgbaColor{((*value >> 16) & 0xFF) / 255.0, ((*value >> 8) & 0xFF) / 255.0, (*value & 0xFF) / 255.0,
                   1.0};
}

QString ColorHex::format(const RgbaColor& color) {
  return QStringLiteral("#%1%2%3")
      .arg(byteOf(color.red), 2, 16, QLatin1Char('0'))
      .arg(byteOf(color.green), 2, 16, QLatin1Char('0'))
      .arg(byteOf(color.blue), 2, 16, QLatin1Char('0'))
      .toUpper();
}

}  // namespace quorvel
