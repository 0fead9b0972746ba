#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quorvel {

// The application-wide light or dark look; the raw values are what "appearance" stores.
enum class Appearance { system = 0, dark = 1, light = 2 };

inline constexpr std::array<Appearance, 3> kAllAppearances{Appearance::system, Appearance::dark,
                                                           Appearance::light};

// None for any integer other than 0, 1 and 2.
std::optional<Appearance> appearanceFromRawValue(int rawValue);
int rawValue(Appearance appearance);

// "System", "Dark", "Light".
QString description(Appearance appearance);

}  // namespace quorvel
