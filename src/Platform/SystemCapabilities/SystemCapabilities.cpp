/*
 * Answers each capability question from its override if one is set, and otherwise from a fixed
 * value or, for translation, a search for an executable.
 */
#include "Platform/SystemCapabilities/SystemCapabilities.h"

#include <QStandardPaths>

namespace quorvel {

bool SystemCapabilities::isNewerSpeechEngineAvailable() const {
  return overrides_.newerSpeechEngine.value_or(true);
}

bool SystemCapabilities::isOnDeviceLanguageModelAvailable() const {
  return overrides_.onDeviceLanguageModel.value_or(false);
}

bool SystemCapabilities::isViewDrawnWindowFlashAvailable() const {
  return overrides_.viewDrawnWindowFlash.value_or(true);
}

bool SystemCapabilities::isTranslationAvailable() const {
  // An override of false also counts as set and skips the search.
  if (overrides_.translation) return *overrides_.translation;
  return !QStandardPaths::findExecutable(QStringLiteral("apertium")).isEmpty();
}

}  // namespace quorvel
