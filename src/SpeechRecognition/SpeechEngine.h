#pragma once

#include "Platform/SystemCapabilities/SystemCapabilities.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quorvel {

// The engine as the document stores it (its engine-type oneof); the document
// module converts it to and from its message.
struct PersistedSpeechEngine {
  enum class Type { unset, apple, apple26 };
  Type type = Type::unset;
  bool etiquetteReplacements = false;
  bool operator==(const PersistedSpeechEngine&) const = default;
};

// Which recogniser runs a channel: "apple" (the older recogniser, in the helper
// process) or "apple-26" (the continuous recogniser, in process).
class SpeechEngine {
 public:
  struct Apple26 {
    bool etiquetteReplacements = true;
    bool operator==(const Apple26&) const = default;
  };
  struct Apple {
    bool operator==(const Apple&) const = default;
  };

  static SpeechEngine apple() { return SpeechEngine(Apple{}); }
  static SpeechEngine apple26(bool etiquetteReplacements = true) {
    return SpeechEngine(Apple26{etiquetteReplacements});
  }

  // "apple-26" -> apple26 with etiquette replacements; anything else -> apple. Exact comparison.
  static SpeechEngine fromIdentifier(const QString& identifier);
  static SpeechEngine defaultEngine(const SystemCapabilities& system);
  static std::vector<SpeechEngine> availableEngines(const SystemCapabilities& system);
  static SpeechEngine fromPersisted(const PersistedSpeechEngine& persisted, const SystemCapabilities& system);

  bool isApple26() const { return std::holds_alternative<Apple26>(value_); }
  std::optional<Apple26> apple26Options() const;

  QString identifier() const;  // "apple" / "apple-26"
  bool requiresSubprocess() const { return !isApple26(); }
  PersistedSpeechEngine persisted() const;
  // For logs: "apple", "apple26(Apple26(etiquetteReplacements: true))".
  QString name() const;

  bool operator==(const SpeechEngine&) const = default;

 private:
  explicit SpeechEngine(std::variant<Apple26, Apple> value) : value_(value) {}
  std::variant<Apple26, Apple> value_;
};

}  // namespace quorvel

template <>
struct std::hash<quorvel::SpeechEngine> {
  std::size_t operator()(const quorvel::SpeechEngine& engine) const {
    const auto options = engine.apple26Options();
    return options ? (options->etiquetteReplacements ? 2 : 1) : 0;
  }
};
