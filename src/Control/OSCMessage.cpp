/*
 * Builds a message's text form and its hash, each from the address pattern followed by the
 * arguments in order.
 */
#include "Control/OSCMessage.h"

#include "CommonHelpers/HashCombine.h"

#include <QHash>

namespace quorvel {

QString OSCMessage::description() const {
  QString text = addressPattern;
  for (const auto& argument : arguments) text += QLatin1Char(' ') + argument.description();
  return text;
}

// Chained from the seed over the same fields operator== compares.
std::size_t qHash(const OSCMessage& message, std::size_t seed) {
  std::size_t h = seed;
  hashCombine(h, ::qHash(message.addressPattern));
  for (const auto& argument : message.arguments) hashCombine(h, qHash(argument));
  return h;
}

}  // namespace quorvel
