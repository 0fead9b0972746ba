#pragma once

#include <optional>

namespace quorvel {

// Answers the "is this facility available here" questions in one place.
// On Linux the in-process speech engine is available, the on-device language
// model is not, and translation is available when Apertium is installed.
// Tests pass overrides for any answer.
class SystemCapabilities {
 public:
  struct Overrides {
    std::optional<bool> newerSpeechEngine;
    std::optional<bool> onDeviceLanguageModel;
    std::optional<bool> translation;
    std::optional<bool> viewDrawnWindowFlash;
  };

  SystemCapabilities() = default;
  explicit SystemCapabilities(Overrides overrides) : overrides_(overrides) {}

  // The in-process ("apple-26") speech engine can run.
  bool isNewerSpeechEngineAvailable() const;
  bool isOnDeviceLanguageModelAvailable() const;
  bool isTranslationAvailable() const;
  // Each main window draws its own flash wash (with its own queue); otherwise the windows share
  // one window-level flash overlay.
  bool isViewDrawnWindowFlashAvailable() const;

 private:
  Overrides overrides_;
};

}  // namespace quorvel
