/*
 * Creates the speech synthesizer and the translation service, keeps them with the language model,
 * and hands them over in two stages. addTo fills a set of services and needs no controller, while
 * attach needs the finished controller and starts the translation batches on its transcript. Both
 * stages use the same translation service.
 */
#include "App/TranscriptOutputServices.h"

#include "App/ApertiumTranslationLanguages.h"
#include "App/LanguageModeRestyling.h"
#include "App/SpeechSynthesizerOutput.h"
#include "Data/DataController.h"
#include "Data/DataControllerServices.h"
#include "Platform/LanguageModel/LanguageModel.h"
#include "Platform/SpeechSynthesis/EspeakSpeechSynthesisEngine.h"
#include "Transcript/LanguageModeService.h"
#include "Transcript/SpeechSynthesizer.h"
#include "Transcript/TranslationBatchDriver.h"

namespace quorvel {

namespace {

// The sink name is stored in the returned function and copied into the options of each engine it
// makes; with none given, sinkName stays empty.
SpeechSynthesizer::EngineFactory engineFactory(std::optional<QString> sink) {
  return [sink = std::move(sink)](std::shared_ptr<SpeechSynthesisEngineDelegate> delegate)
             -> std::unique_ptr<SpeechSynthesisEngine> {
    EspeakSpeechSynthesisEngine::Options options;
    options.sinkName = sink;
    return std::make_unique<EspeakSpeechSynthesisEngine>(std::move(delegate), options);
  };
}

// Each source reads the controller when it is called, so a changed setting is picked up without
// making a new driver.
TranslationBatchSources batchSources(DataController& data) {
  TranslationBatchSources sources;
  sources.translationEnable = [&data] { return data.translationEnable(); };
  sources.translationLanguage = [&data]() -> std::optional<TranslationLanguage> {
    const auto& chosen = data.translationLanguage();
    // None results both when no language is chosen and when the driver has no match for the
    // choice. The speech language below falls back to the system language instead.
    return chosen ? TranslationBatchDriver::language(*chosen) : std::nullopt;
  };
  sources.configuration = [&data] { return &data.configuration(); };
  sources.speechLanguage = [&data] {
    return TranslationBatchDriver::language(data.speechLanguage()).value_or(TranslationBatchDriver::systemLanguage());
  };
  return sources;
}

}  // namespace

TranscriptOutputServices::TranscriptOutputServices(ActorRuntime& runtime)
    : TranscriptOutputServices(runtime, Options{}) {}

// Members are initialised in the order of their declaration, so options_ must be declared ahead of
// synthesizer_ and translation_, whose initialisers read it.
TranscriptOutputServices::TranscriptOutputServices(ActorRuntime& runtime, Options options)
    : runtime_(runtime),
      options_(std::move(options)),
      synthesizer_(std::make_shared<SpeechSynthesizer>(engineFactory(options_.speechSink))),
      translation_(std::make_shared<ApertiumTranslationService>(options_.translation)) {
  // A model passed in the options takes precedence; the default is looked up only without one.
  if (!options_.languageModel) options_.languageModel = LanguageModel::systemDefault();
}

TranscriptOutputServices::~TranscriptOutputServices() = default;

void TranscriptOutputServices::addTo(DataControllerServices& services) {
  services.synthesizer = std::make_unique<SpeechSynthesizerOutput>(synthesizer_);
  services.translationLanguages = std::make_shared<ApertiumTranslationLanguages>(translation_->catalog());
  // Each call makes a new service over the same model. The lambda copies the model and does not
  // capture this object, but the runtime must still be alive when it is called.
  services.makeEntryRestyling = [&runtime = runtime_, model = options_.languageModel] {
    return std::make_unique<LanguageModeRestyling>(std::make_shared<LanguageModeService>(runtime, model));
  };
}

TranslationBatchDriver* TranscriptOutputServices::translationBatches() const { return translationBatches_.data(); }

void TranscriptOutputServices::attach(DataController& dataController) {
  // A repeated call while a driver exists changes nothing. Where translation is unavailable no
  // driver is made, and translationBatches returns null.
  if (translationBatches_ || !options_.system.isTranslationAvailable()) return;
  // A child of the controller: its sources read the controller, so it must not outlive it.
  translationBatches_ =
      new TranslationBatchDriver(&dataController.transcript(), batchSources(dataController), translation_, &dataController);
  translationBatches_->start();
}

}  // namespace quorvel
