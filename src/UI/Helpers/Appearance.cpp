/*
 * Converts appearances to and from their stored integers and to display text.
 */
#include "UI/Helpers/Appearance.h"

namespace quorvel {

std::optional<Appearance> appearanceFromRawValue(int rawValue) {
  // The cases must match the enum's values, so that rawValue() undoes this: 1 gives dark, and dark
  // gives 1.
  switch (rawValue) {
    case 0: return Appearance::system;
    case 1: return Appearance::dark;
    case 2: return Appearance::light;
    default: return std::nullopt;
  }
}

int rawValue(Appearance appearance) { return static_cast<int>(appearance); }

QString description(Appearance appearance) {
  switch (appearance) {
    case Appearance::system: return QStringLiteral("System");
    case Appearance::dark: return QStringLiteral("Dark");
    case Appearance::light: return QStringLiteral("Light");
  }
  return {};
}

}  // namespace quorvel
