/*
 * Speaks finished transcript entries through an engine made on first use. start() subscribes to
 * the transcript, and each update then passes through queued steps: deliver() filters it, a later
 * turn of the event loop picks the text, and another calls speak(). A change of options rebuilds
 * the subscription, but setTranscript() and setHasStarted() do not, so start() must follow them
 * before a new subscription reflects them.
 */
#include "Transcript/SpeechSynthesizer.h"

#include "Diagnostics/Features.h"
#include "Logging/Logging.h"
#include "Platform/SpeechSynthesis/EspeakSpeechSynthesisEngine.h"
#include "Transcript/SynthesizerDelegate.h"

namespace quorvel {

SpeechSynthesizer::EngineFactory SpeechSynthesizer::defaultEngineFactory() {
  return [](std::shared_ptr<SpeechSynthesisEngineDelegate> delegate) -> std::unique_ptr<SpeechSynthesisEngine> {
    return std::make_unique<EspeakSpeechSynthesisEngine>(std::move(delegate), EspeakSpeechSynthesisEngine::Options{});
  };
}

SpeechSynthesizer::SpeechSynthesizer(EngineFactory engineFactory, QObject* parent)
    : QObject(parent), log_(Logging::logger("SpeechSynthesizer")), engineFactory_(std::move(engineFactory)) {}

SpeechSynthesizer::~SpeechSynthesizer() { QObject::disconnect(subscription_); }

void SpeechSynthesizer::setOptions(const SpeechSynthesisOptions& options) {
  if (options == options_) {
    options_ = options;
    return;
  }
  options_ = options;
  emit optionsChanged();
  start();
}

void SpeechSynthesizer::start() {
  // Dropping the old connection first keeps a repeated start() from leaving two, which would speak
  // each entry twice.
  QObject::disconnect(subscription_);
  subscription_ = {};
  if (!hasStarted_ || !options_.enable || !transcript_) return;
  // Queued: each published entry is looked at after the publishing call has returned, with
  // the options as they were when this subscription was made.
  subscription_ = connect(
      transcript_.data(), &Transcript::entryUpdated, this,
      [this, options = options_](const TranscriptEntryPtr& entry) { deliver(entry, options); }, Qt::QueuedConnection);
}

void SpeechSynthesizer::launch(Transcript* transcript, bool speechSynthesisFlag) {
  setTranscript(transcript);
  start();
  // Set after start(), so on a first launch no subscription exists yet; the next differing
  // setOptions() or a direct start() makes it.
  if (speechSynthesisFlag) setHasStarted(true);
}

void SpeechSynthesizer::launch(Transcript* transcript) {
  launch(transcript, Features::isEnabled(Features::Flag::speechSynthesis));
}

void SpeechSynthesizer::deliver(const TranscriptEntryPtr& entry, const SpeechSynthesisOptions& options) {
  // An entry in progress is dropped, not kept; it is spoken only if it is published again once
  // finished.
  if (!entry || entry->inProgress()) return;
  QMetaObject::invokeMethod(
      this,
      [this, entry, options] {
        // Read in this later turn, so a translation added to the entry meanwhile is used. The
        // options are the subscription's copy, whereas hasStarted_ is read as it is now.
        const QString text = entry->translatedText().value_or(entry->text());
        if (!hasStarted_ || !options.enable) return;
        QMetaObject::invokeMethod(this, [this, text, options] { speak(text, options); }, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

SpeechSynthesisEngine& SpeechSynthesizer::engine() {
  if (!engine_) {
    // The delegate must exist before the factory runs, since the engine receives it there.
    if (!synthesizerDelegate_) synthesizerDelegate_ = std::make_shared<SynthesizerDelegate>();
    engine_ = engineFactory_(synthesizerDelegate_);
  }
  return *engine_;
}

void SpeechSynthesizer::speak(const QString& text, const SpeechSynthesisOptions& options) {
  SpeechSynthesisEngine& synthesizer = engine();
  SpeechUtterance utterance;
  utterance.text = text;
  // An identifier that names no voice does not fall back to the language.
  if (options.voiceIdentifier) {
    utterance.voice = synthesizer.voice(*options.voiceIdentifier);
  } else if (options.language) {
    utterance.voice = synthesizer.voiceForLanguage(*options.language);
  } else {
    utterance.voice = synthesizer.defaultVoice();
  }
  utterance.rate = options.rate;
  synthesizer.speak(utterance);
}

}  // namespace quorvel

#include "moc_SpeechSynthesizer.cpp"
