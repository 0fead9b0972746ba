#include "UI/Automations/Messages/OSCArgumentType.h"

namespace quorvel {
QString label(OSCArgumentType) { return {}; }
OSCArgumentType argumentType(const OSCArgument&) { return OSCArgumentType::impulse; }
OSCArgument defaultArgument(OSCArgumentType) { return OSCArgument::impulse(); }
}  // namespace quorvel
