#pragma once

#include <QString>

#include <optional>

namespace quorvel::LaunchEnvironment {

// The value of a variable of the process environment, or nothing when it is absent.
std::optional<QString> value(const QString& name);

// Whether the process environment holds the variable (possibly with an empty value).
bool contains(const QString& name);

}  // namespace quorvel::LaunchEnvironment
