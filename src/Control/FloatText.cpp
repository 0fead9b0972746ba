/*
 * Turns float and double values into text through one shared template, so both follow the same
 * rules for whole numbers and non-finite values.
 */
#include "Control/FloatText.h"

#include <charconv>
#include <cmath>

namespace quorvel {
namespace {

template <typename T>
QString shortestText(T value) {
  if (std::isnan(value)) return QStringLiteral("nan");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
  // std::to_chars writes 1 as "1", which becomes "1.0" here; 1e20 comes out as "1e+20" and stays
  // as it is.
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
  return text;
}

}  // namespace

QString floatText(float value) { return shortestText(value); }
QString doubleText(double value) { return shortestText(value); }

}  // namespace quorvel
