/*
 * Converts an engine choice between its identifier, its stored form and the variant inside
 * SpeechEngine, and picks engines the system can run. defaultEngine(), availableEngines() and
 * fromPersisted() ask the system; fromIdentifier() does not, so its result may be an engine this
 * system cannot run.
 */
#include "SpeechRecognition/SpeechEngine.h"

#include "Logging/Logging.h"

namespace quorvel {

SpeechEngine SpeechEngine::fromIdentifier(const QString& identifier) {
  // The identifier carries no etiquette setting: apple26(false) sent through identifier() and back
  // becomes apple26(true).
  return identifier == QStringLiteral("apple-26") ? apple26(true) : apple();
}

SpeechEngine SpeechEngine::defaultEngine(const SystemCapabilities& system) {
  return system.isNewerSpeechEngineAvailable() ? apple26(true) : apple();
}

std::vector<SpeechEngine> SpeechEngine::availableEngines(const SystemCapabilities& system) {
  if (system.isNewerSpeechEngineAvailable()) return {apple(), apple26(true)};
  return {apple()};
}

SpeechEngine SpeechEngine::fromPersisted(const PersistedSpeechEngine& persisted, const SystemCapabilities& system) {
  switch (persisted.type) {
    // With no stored choice the result follows the system, so one document may load with different
    // engines on two machines.
    case PersistedSpeechEngine::Type::unset:
      return defaultEngine(system);
    case PersistedSpeechEngine::Type::apple:
      return apple();
    case PersistedSpeechEngine::Type::apple26:
      if (system.isNewerSpeechEngineAvailable()) return apple26(persisted.etiquetteReplacements);
      Logging::logger("Serialization")
          ->error("Cannot load Apple26 speech engine on this OS. Will fallback to default engine.");
      // The same engine defaultEngine() gives here, since the newer one was just found
      // unavailable; the stored etiquette setting is dropped.
      return apple();
  }
  // Reached only by a type value outside the enum, as each case returns.
  return apple();
}

std::optional<SpeechEngine::Apple26> SpeechEngine::apple26Options() const {
  if (const auto* options = std::get_if<Apple26>(&value_)) return *options;
  return std::nullopt;
}

QString SpeechEngine::identifier() const {
  return isApple26() ? QStringLiteral("apple-26") : QStringLiteral("apple");
}

PersistedSpeechEngine SpeechEngine::persisted() const {
  if (const auto options = apple26Options()) {
    return {PersistedSpeechEngine::Type::apple26, options->etiquetteReplacements};
  }
  return {PersistedSpeechEngine::Type::apple, false};
}

QString SpeechEngine::name() const {
  if (const auto options = apple26Options()) {
    return QStringLiteral("apple26(Apple26(etiquetteReplacements: %1))")
        .arg(options->etiquetteReplacements ? QStringLiteral("true") : QStringLiteral("false"));
  }
  return QStringLiteral("apple");
}

}  // namespace quorvel
