#pragma once

#include "Platform/SystemCapabilities/SystemCapabilities.h"
#include "Platform/Translation/ApertiumTranslationService.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace quorvel {

class ActorRuntime;
class DataController;
class LanguageModel;
class SpeechSynthesizer;
class TranslationBatchDriver;
struct DataControllerServices;

// What happens to finished transcript entries besides showing them: they are spoken aloud,
// translated in batches into the chosen language (Apertium) and restyled in a persona (the
// on-device language model, where the system has one). Gives the data controller its seams
// for them and, once the controller exists, runs the translation batches that follow its
// settings. Main thread only.
class TranscriptOutputServices {
 public:
  struct Options {
    // The output spoken entries play on; absent: the sound server's default.
    std::optional<QString> speechSink;
    ApertiumTranslationService::Options translation;
    // None: the system's default model.
    std::shared_ptr<LanguageModel> languageModel;
    SystemCapabilities system;
  };

  explicit TranscriptOutputServices(ActorRuntime& runtime);
  TranscriptOutputServices(ActorRuntime& runtime, Options options);
  ~TranscriptOutputServices();
  TranscriptOutputServices(const TranscriptOutputServices&) = delete;
  TranscriptOutputServices& operator=(const TranscriptOutputServices&) = delete;

  // Adds the speech synthesiser, the translation languages and the restyling.
  void addTo(DataControllerServices& services);
  // Starts the translation batches over the controller's transcript and settings, where
  // translation is available; they end with the controller.
  void attach(DataController& dataController);

  // The one synthesiser; the speech output settings edit its options.
  SpeechSynthesizer& speechSynthesizer() const { return *synthesizer_; }
  // None before attach, where translation is unavailable, and once the controller is gone.
  TranslationBatchDriver* translationBatches() const;

 private:
  ActorRuntime& runtime_;
  Options options_;
  std::shared_ptr<SpeechSynthesizer> synthesizer_;
  std::shared_ptr<ApertiumTranslationService> translation_;
  QPointer<TranslationBatchDriver> translationBatches_;
};

}  // namespace quorvel
