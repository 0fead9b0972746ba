/*
 * Builds the key prefix for each kind of window and bounds the font size.
 */
#include "UI/Shell/WindowPreferences.h"

#include "CommonHelpers/UuidRawValue.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

WindowPreferences WindowPreferences::main() { return WindowPreferences(QStringLiteral("scene-preference.main.")); }

WindowPreferences WindowPreferences::transcript(const std::optional<QUuid>& itemID) {
  const QString id = itemID ? UuidRawValue::toText(*itemID) : QStringLiteral("default");
  return WindowPreferences(QStringLiteral("scene-preference.transcript.") + id + QLatin1Char('.'));
}

double WindowPreferences::sanitisedFontSize(double stored) {
  // Tested before the clamp because NaN compares false with both bounds and would pass through it
  // unchanged. Infinity gives 20 here as well, not 64.
  if (!std::isfinite(stored)) return kDefaultFontSize;
  return std::clamp(stored, kMinimumFontSize, kMaximumFontSize);
}

}  // namespace quorvel
