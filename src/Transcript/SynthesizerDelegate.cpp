/*
 * Writes a debug line for each synthesis callback and does nothing else, so it has no influence on
 * the speech. SpeechSynthesizer creates it and passes it to the engine factory.
 */
#include "Transcript/SynthesizerDelegate.h"

#include "Logging/Logging.h"

namespace quorvel {

SynthesizerDelegate::SynthesizerDelegate() : log_(Logging::logger("SynthesizerDelegate")) {}

void SynthesizerDelegate::didStart(const SpeechUtterance&) { log_->debug("speechSynthesizer(_:didStart:)"); }
void SynthesizerDelegate::didFinish(const SpeechUtterance&) { log_->debug("speechSynthesizer(_:didFinish:)"); }
void SynthesizerDelegate::didPause(const SpeechUtterance&) { log_->debug("speechSynthesizer(_:didPause:)"); }
void SynthesizerDelegate::didContinue(const SpeechUtterance&) { log_->debug("speechSynthesizer(_:didContinue:)"); }
void SynthesizerDelegate::didCancel(const SpeechUtterance&) { log_->debug("speechSynthesizer(_:didCancel:)"); }

// The arguments are unnamed and unused: the log shows that a range was reached, not which one. The
// marker callback below likewise leaves out the marker's name.
void SynthesizerDelegate::willSpeakRange(qsizetype, qsizetype, const SpeechUtterance&) {
  log_->debug("speechSynthesizer(_:willSpeakRangeOfSpeechString:utterance:)");
}

void SynthesizerDelegate::willSpeakMarker(const QString&, const SpeechUtterance&) {
  log_->debug("speechSynthesizer(_:willSpeak:utterance:)");
}

}  // namespace quorvel
