#pragma once

#include <optional>
#include <string>

namespace quorvel {

// The one line printed when the application cannot show windows: no X11 or Wayland display
// and no Qt platform chosen. None when there is something to show windows on.
std::optional<std::string> missingDisplayMessage();

}  // namespace quorvel
