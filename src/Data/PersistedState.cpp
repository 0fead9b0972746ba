/*
 * Turns the in-memory copy of the persisted state into one document message, each part through the
 * make function for its type. Lists keep their order, and an optional value that is empty leaves
 * its field unset, so a reader can tell "not chosen" from a chosen value.
 */
#include "Data/PersistedState.h"

#include "Data/SpeechEngineConversion.h"
#include "DocumentSchema/PlatformConversions.h"
#include "Model/ConfigurationConversion.h"
#include "Model/SettingsConversion.h"

namespace quorvel {

QVDocument PersistedState::makeDocument() const {
  QVDocument document;
  // The test comes first because calling mutable_locale() alone would already mark the field as
  // present.
  if (speechLocale) *document.mutable_locale() = makeLocale(*speechLocale);
  for (const auto& saved : configurations) *document.add_saved_configurations() = makeConfigurationMessage(saved);
  *document.mutable_active_configuration() = makeUUID(configuration.id());
  for (const auto& item : configuration.channels()) *document.add_channels() = makeItemMessage(item);
  *document.mutable_auto_clear() = makeAutoClearMessage(autoClearOptions);
  // The translation part is written even when translation is off, so a chosen language survives
  // switching it off.
  auto* translation = document.mutable_translation();
  translation->set_enabled(translationEnable);
  if (translationLanguage) *translation->mutable_language() = makeTranslationLanguage(*translationLanguage);
  *document.mutable_speech_engine() = makeSpeechEngineMessage(speechEngine);
  *document.mutable_network_settings() = makeNetworkConfigurationMessage(networkSettings);
  *document.mutable_osc_server() = makeOSCServerConfigurationMessage(oscServerConfiguration);
  for (const auto& destination : oscDestinations) *document.add_osc_destinations() = makeOSCDestinationMessage(destination);
  document.set_language_mode(makeLanguageModeMessage(languageMode));
  return document;
}

}  // namespace quorvel
