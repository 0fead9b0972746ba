#pragma once

#include "Automation/AutomationEvent.h"
#include "Control/OSCArgument.h"

#include <QString>

#include <functional>
#include <optional>
#include <tl/expected.hpp>

namespace quorvel {

// Replaces every {name} (one or more characters other than "}") from left to right with the
// event's value for the name, or with empty text when there is no event or no value. A
// replacement is inserted literally and never searched again. The result is cut at
// OutsideText::kTextLimit.
QString resolvePlaceholders(const QString& text, const std::optional<AutomationEvent>& event);
// The same, each value passed through `encode` before it is inserted.
QString resolvePlaceholders(const QString& text, const std::optional<AutomationEvent>& event,
                            const std::function<QString(const QString&)>& encode);

// A string argument with its placeholders filled; every other argument unchanged.
OSCArgument resolvingPlaceholders(const OSCArgument& argument, const std::optional<AutomationEvent>& event);

// The URL of an HTTP action. Values are percent-encoded as URL components, so blanks, "&", "#",
// "?", "/" and "=" in a value stay inside the one path segment, query value or fragment where
// its placeholder stands. The scheme and host come from the stored template alone: a
// placeholder before the path, or a value that would make a "." or ".." path segment, is
// refused with the reason (the text of the URL is not in it).
tl::expected<QString, QString> resolveURLTemplate(const QString& url, const std::optional<AutomationEvent>& event);

// A header value of an HTTP action: placeholders filled, then CR, LF and NUL removed, so no
// value can end the header or start another.
QString resolveHeaderValue(const QString& value, const std::optional<AutomationEvent>& event);

}  // namespace quorvel
