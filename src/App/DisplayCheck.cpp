/*
 * Decides from three environment variables alone whether to return the message; it does not try to
 * open a display.
 */
#include "App/DisplayCheck.h"

#include <cstdlib>

namespace quorvel {
namespace {

// A variable set to an empty value counts as unset.
bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::string> missingDisplayMessage() {
  if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM")) return std::nullopt;
  return "Quorvel needs a graphical display, but neither DISPLAY nor WAYLAND_DISPLAY is set; "
         "to run it without one, start it with QT_QPA_PLATFORM=offscreen.";
}

}  // namespace quorvel
