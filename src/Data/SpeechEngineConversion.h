#pragma once

#include "DocumentSchema/DocumentTypes.h"
#include "SpeechRecognition/SpeechEngine.h"

namespace quorvel {

QVSpeechEngine makeSpeechEngineMessage(const SpeechEngine& engine);
// The stored engine choice; an unset choice is `unset`.
PersistedSpeechEngine persistedSpeechEngine(const QVSpeechEngine& message);

}  // namespace quorvel
