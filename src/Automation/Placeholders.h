#pragma once

#include "Automation/AutomationEvent.h"
#include "Control/OSCArgument.h"

#include <QString>

#include <optional>

namespace quorvel {

// Replaces every {name} (one or more characters other than "}") from left to right with the
// event's value for the name, or with empty text when there is no event or no value. A
// replacement is inserted literally and never searched again.
QString resolvePlaceholders(const QString& text, const std::optional<AutomationEvent>& event);

// A string argument with its placeholders filled; every other argument unchanged.
OSCArgument resolvingPlaceholders(const OSCArgument& argument, const std::optional<AutomationEvent>& event);

}  // namespace quorvel
