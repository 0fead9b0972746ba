/*
 * Builds the environment the recognisers share and lets a wait for a model load be given up.
 * loadForRun() registers its work with modelLoadsInFlight, and giveUpModelWork() cancels through
 * that same object, so a waiting run comes back with no model.
 */
#include "SpeechRecognition/SpeechRecognizerEnvironment.h"

#include "CommonHelpers/AbandonableWork.h"
#include "Platform/Speech/ModelAssetInventory.h"
#include "SpeechRecognition/DeviceSpeechAudioSource.h"
#include "SpeechRecognition/FinalizationWatchdog.h"
#include "SpeechRecognition/HelperProgram.h"

namespace quorvel {

std::shared_ptr<SpeechRecognizerEnvironment> SpeechRecognizerEnvironment::make(ActorRuntime& runtime,
                                                                               SpeechAudioSourceFactory audioSources,
                                                                               SystemCapabilities system) {
  // Calling an empty std::function throws, so an empty factory is replaced before it is stored.
  if (!audioSources) audioSources = DeviceSpeechAudioSource::factory();
  SpeechModelCatalog catalog;
  auto inventory = std::make_shared<ModelAssetInventory>(catalog);
  // QSettings is constructed inside the lambda, at each call, so a changed limit is picked up. The
  // leading :: reaches the free function, which the member of the same name would otherwise hide.
  return std::make_shared<SpeechRecognizerEnvironment>(SpeechRecognizerEnvironment{
      runtime, catalog, LocaleReservationManager::create(runtime, std::move(inventory)), std::move(audioSources),
      system, [] { return ::quorvel::volatileFinalizeSeconds(QSettings()); },
      std::make_shared<SpeechModelCheck>(HelperProgram::besideThisProgram())});
}

boost::asio::awaitable<std::optional<SpeechRecognizerEnvironment::LoadedModel>> SpeechRecognizerEnvironment::loadForRun(
    SpeechModel model, SpeechAnalyzer::Options options) const {
  // Named before the co_await: GCC 12 destroys a closure made inside a co_await expression twice.
  std::function<LoadedModel()> work = [load = loadModel, model = std::move(model), options] { return load(model, options); };
  // The closure owns copies of the loader, model and options, so a load that finishes alone does
  // not reach back into this environment.
  co_return co_await abandonableWork<LoadedModel>(*modelLoadsInFlight, *modelLoadThreads, std::move(work));
}

void SpeechRecognizerEnvironment::giveUpModelWork() const {
  if (modelCheck) modelCheck->stop();
  modelLoadsInFlight->cancelAndAwait(ActorRuntime::kCallsInFlightBound);
}

}  // namespace quorvel
