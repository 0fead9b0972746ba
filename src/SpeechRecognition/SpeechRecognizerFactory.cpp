/*
 * Picks one of two recognisers by a single rule, runsInProcess(), which both public functions use,
 * so the locales offered belong to the recogniser that would be made.
 */
#include "SpeechRecognition/SpeechRecognizerFactory.h"

#include "SpeechRecognition/Apple26SpeechRecognizer.h"
#include "SpeechRecognition/AppleSpeechRecognizer.h"

namespace quorvel {

namespace {

// Both conditions count: fromIdentifier("apple-26") gives an apple26 engine on every system, and
// without the newer engine it gets the older recogniser.
bool runsInProcess(const SpeechEngine& engine, const SpeechRecognizerEnvironment& environment) {
  return engine.isApple26() && environment.system.isNewerSpeechEngineAvailable();
}

}  // namespace

std::unique_ptr<SpeechRecognizer> makeSpeechRecognizer(const SpeechEngine& engine,
                                                       std::shared_ptr<const SpeechRecognizerEnvironment> environment) {
  // The environment is dereferenced first, so it must not be null.
  if (runsInProcess(engine, *environment)) return std::make_unique<Apple26SpeechRecognizer>(std::move(environment));
  return std::make_unique<AppleSpeechRecognizer>(std::move(environment));
}

std::set<QString> supportedLocales(const SpeechEngine& engine, const SpeechRecognizerEnvironment& environment) {
  return runsInProcess(engine, environment) ? Apple26SpeechRecognizer::supportedLocales(environment)
                                            : AppleSpeechRecognizer::supportedLocales(environment);
}

}  // namespace quorvel
