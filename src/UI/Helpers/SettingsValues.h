#pragma once

#include <QVariant>

#include <optional>

namespace quorvel {

// Strict readers for values of the user-defaults store. The native store on Linux keeps
// everything as text, so "2" is an integer and "true" a Boolean; anything else is not.
std::optional<int> settingsInteger(const QVariant& value);
// Missing or unreadable values read as false.
bool settingsBool(const QVariant& value);

}  // namespace quorvel
