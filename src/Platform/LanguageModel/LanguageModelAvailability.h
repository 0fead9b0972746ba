#pragma once

#include <QString>

namespace quorvel {

// Whether the default model can answer now; when not, a reason a person can read
// (shown by the settings next to the language-mode picker).
struct LanguageModelAvailability {
  bool isAvailable = false;
  QString unavailableReason;

  static LanguageModelAvailability available() { return {true, {}}; }
  static LanguageModelAvailability unavailable(QString reason) { return {false, std::move(reason)}; }

  bool operator==(const LanguageModelAvailability&) const = default;
};

}  // namespace quorvel
