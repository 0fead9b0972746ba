#include "SpeechRecognition/SpeechRecognizerEnvironment.h"

#include "Platform/Speech/ModelAssetInventory.h"
#include "SpeechRecognition/DeviceSpeechAudioSource.h"
#include "SpeechRecognition/FinalizationWatchdog.h"
#include "SpeechRecognition/HelperProgram.h"

namespace quorvel {

std::shared_ptr<SpeechRecognizerEnvironment> SpeechRecognizerEnvironment::make(ActorRuntime& runtime,
                                                                               SpeechAudioSourceFactory audioSources,
                                                                               SystemCapabilities system) {
  if (!audioSources) audioSources = DeviceSpeechAudioSource::factory();
  SpeechModelCatalog catalog;
  auto inventory = std::make_shared<ModelAssetInventory>(catalog);
  return std::make_shared<SpeechRecognizerEnvironment>(SpeechRecognizerEnvironment{
      runtime, catalog, LocaleReservationManager::create(runtime, std::move(inventory)), std::move(audioSources),
      system, [] { return ::quorvel::volatileFinalizeSeconds(QSettings()); },
      std::make_shared<SpeechModelCheck>(HelperProgram::besideThisProgram())});
}

void SpeechRecognizerEnvironment::giveUpModelWork() const {
  if (modelCheck) modelCheck->stop();
  modelLoadsInFlight->cancelAndAwait(ActorRuntime::kCallsInFlightBound);
}

}  // namespace quorvel
