/*
 * Turns an OSC argument into text and hashes it. Both work by the variant's index, so their case
 * numbers must follow the order of the alternatives in OSCArgument::Value.
 */
#include "Control/OSCArgument.h"

#include "Control/FloatText.h"
#include "CommonHelpers/HashCombine.h"

#include <QHash>

namespace quorvel {

QString OSCArgument::description() const {
  switch (value.index()) {
    case 0: return QString::number(std::get<0>(value));
    case 1: return floatText(std::get<1>(value));
    case 2: return QLatin1Char('"') + std::get<2>(value) + QLatin1Char('"');
    case 3: return std::get<3>(value) ? QStringLiteral("true") : QStringLiteral("false");
    case 4: return QStringLiteral("blob(%1 bytes)").arg(std::get<4>(value).size());
    case 5: return QStringLiteral("impulse");
    default: return QStringLiteral("null");
  }
}

// Only strings differ from description(): the string abc gives abc here and "abc" in quotes there.
QString OSCArgument::stringValue() const {
  if (const auto* text = asString()) return *text;
  return description();
}

std::size_t qHash(const OSCArgument& argument, std::size_t seed) {
  std::size_t h = seed;
  // The index goes in first, so int32 1 and boolean true, which are unequal, do not start from the
  // same state.
  hashCombine(h, argument.value.index());
  switch (argument.value.index()) {
    case 0: hashCombine(h, std::hash<std::int32_t>{}(std::get<0>(argument.value))); break;
    case 1: {
      float v = std::get<1>(argument.value);
      if (v == 0.0f) v = 0.0f;  // -0.0 hashes like 0.0
      hashCombine(h, std::hash<float>{}(v));
      break;
    }
    case 2: hashCombine(h, ::qHash(std::get<2>(argument.value))); break;
    case 3: hashCombine(h, std::get<3>(argument.value) ? 1 : 0); break;
    case 4: hashCombine(h, ::qHash(std::get<4>(argument.value))); break;
    // Impulse and null hold no data; the index already hashed is all that tells them apart.
    default: break;
  }
  return h;
}

}  // namespace quorvel
