#pragma once

#include "SpeechRecognition/SpeechEngine.h"
#include "SpeechRecognition/SpeechRecognizer.h"
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"

#include <memory>
#include <set>

namespace quorvel {

// The continuous in-process recogniser for "apple-26" where the system can run it,
// otherwise the older recogniser. Never fails.
std::unique_ptr<SpeechRecognizer> makeSpeechRecognizer(const SpeechEngine& engine,
                                                       std::shared_ptr<const SpeechRecognizerEnvironment> environment);

// The locales the recogniser chosen by the same rule can recognise; makes no recogniser.
std::set<QString> supportedLocales(const SpeechEngine& engine, const SpeechRecognizerEnvironment& environment);

}  // namespace quorvel
