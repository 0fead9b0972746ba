/*
 * Converts the engine choice into its stored message and reads a stored message back, with the
 * member that is set telling the engines apart.
 */
#include "Data/SpeechEngineConversion.h"

namespace quorvel {

QVSpeechEngine makeSpeechEngineMessage(const SpeechEngine& engine) {
  QVSpeechEngine message;
  if (const auto options = engine.apple26Options()) {
    message.mutable_apple26()->set_etiquette_replacements(options->etiquetteReplacements);
  } else {
    // The call itself selects the empty `apple` member; without it the message would read back as
    // unset.
    message.mutable_apple();
  }
  return message;
}

PersistedSpeechEngine persistedSpeechEngine(const QVSpeechEngine& message) {
  switch (message.engine_type_case()) {
    case QVSpeechEngine::kApple: return {PersistedSpeechEngine::Type::apple, false};
    case QVSpeechEngine::kApple26:
      return {PersistedSpeechEngine::Type::apple26, message.apple26().etiquette_replacements()};
    default: return {};
  }
}

}  // namespace quorvel
