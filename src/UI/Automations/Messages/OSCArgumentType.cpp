/*
 * Translates between OSC arguments and the entries of a type picker: the entry's text, the entry
 * for a stored argument and the value a newly chosen type starts from.
 */
#include "UI/Automations/Messages/OSCArgumentType.h"

namespace quorvel {

QString label(OSCArgumentType type) {
  switch (type) {
    case OSCArgumentType::int32: return QStringLiteral("Int");
    case OSCArgumentType::float32: return QStringLiteral("Float");
    case OSCArgumentType::string: return QStringLiteral("String");
    case OSCArgumentType::boolean: return QStringLiteral("Bool");
    case OSCArgumentType::impulse: return QStringLiteral("Impulse");
  }
  // Reached only by a number outside the enum. Without a default case, compilers can warn when a
  // new type is not handled.
  return {};
}

// Tests whether each accessor gives a pointer, not the value behind it, so a stored 0 or false
// still finds its type.
OSCArgumentType argumentType(const OSCArgument& argument) {
  if (argument.asInt32()) return OSCArgumentType::int32;
  if (argument.asFloat32()) return OSCArgumentType::float32;
  if (argument.asString()) return OSCArgumentType::string;
  if (argument.asBool()) return OSCArgumentType::boolean;
  return OSCArgumentType::impulse;  // blob, impulse and null
}

OSCArgument defaultArgument(OSCArgumentType type) {
  switch (type) {
    case OSCArgumentType::int32: return OSCArgument::int32(0);
    case OSCArgumentType::float32: return OSCArgument::float32(0.0f);
    case OSCArgumentType::string: return OSCArgument::string(QString());
    case OSCArgumentType::boolean: return OSCArgument::boolean(false);
    case OSCArgumentType::impulse: return OSCArgument::impulse();
  }
  return OSCArgument::impulse();
}

}  // namespace quorvel
