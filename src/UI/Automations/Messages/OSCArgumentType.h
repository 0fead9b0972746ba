#pragma once

#include "Control/OSCArgument.h"

#include <QString>

#include <array>

namespace quorvel {

// The choices of an OSC argument's type picker. Blobs and nulls are never made here and show
// as "Impulse".
enum class OSCArgumentType { int32, float32, string, boolean, impulse };

inline constexpr std::array<OSCArgumentType, 5> kAllOSCArgumentTypes{
    OSCArgumentType::int32, OSCArgumentType::float32, OSCArgumentType::string, OSCArgumentType::boolean,
    OSCArgumentType::impulse};

// "Int", "Float", "String", "Bool", "Impulse".
QString label(OSCArgumentType type);
OSCArgumentType argumentType(const OSCArgument& argument);
// Int 0, Float 0.0, an empty String, Bool false, Impulse.
OSCArgument defaultArgument(OSCArgumentType type);

}  // namespace quorvel
