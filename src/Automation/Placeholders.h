#pragma once

#include "Automation/AutomationAction.h"
#include "Automation/AutomationEvent.h"
#include "Control/OSCArgument.h"

#include <QString>

#include <optional>
#include <tl/expected.hpp>

namespace quorvel {

// Replaces, from left to right, every {name} whose name an event defines
// (AutomationEvent::isPlaceholderName) or this event answers, with the event's value for it, or
// with empty text when there is no event or no value. Every other brace stays as written, so
// JSON and similar text keeps its own braces. A replacement is inserted literally and never
// searched again. The result is cut at OutsideText::kTextLimit.
QString resolvePlaceholders(const QString& text, const std::optional<AutomationEvent>& event);

// A string argument with its placeholders filled; every other argument unchanged.
OSCArgument resolvingPlaceholders(const OSCArgument& argument, const std::optional<AutomationEvent>& event);

// The URL of an HTTP action. Values are percent-encoded as URL components, so blanks, "&", "#",
// "?", "/" and "=" in a value stay inside the one path segment, query value or fragment where
// its placeholder stands. The scheme and host come from the stored template alone: a
// placeholder before the path, or a value that would make a "." or ".." path segment, is
// refused with the reason (the text of the URL is not in it).
tl::expected<QString, QString> resolveURLTemplate(const QString& url, const std::optional<AutomationEvent>& event);

// A header value of an HTTP action: placeholders filled as written (a header is not JSON), then
// every control character but tab removed, so no value can end the header or start another.
QString resolveHeaderValue(const QString& value, const std::optional<AutomationEvent>& event);

// The body of an HTTP action. When its Content-Type header names JSON, a value inside a JSON
// string is escaped as string content, and one standing where a JSON value goes is inserted as
// written when it is one JSON value on its own, else as a JSON string; so no value (quotes,
// line breaks, braces) can break the body or add to its structure.
QString resolveRequestBody(const HTTPRequestPayload& request, const std::optional<AutomationEvent>& event);

}  // namespace quorvel
