/*
 * Forwards the data controller's speech calls to the shared synthesizer, which must not be null.
 * No state is kept here, so setEnabled acts on the synthesizer directly.
 */
#include "App/SpeechSynthesizerOutput.h"

#include "Transcript/SpeechSynthesizer.h"

namespace quorvel {

SpeechSynthesizerOutput::SpeechSynthesizerOutput(std::shared_ptr<SpeechSynthesizer> synthesizer)
    : synthesizer_(std::move(synthesizer)) {}

void SpeechSynthesizerOutput::setTranscript(Transcript* transcript) { synthesizer_->setTranscript(transcript); }

void SpeechSynthesizerOutput::start() { synthesizer_->start(); }

void SpeechSynthesizerOutput::setEnabled(bool enabled) { synthesizer_->setHasStarted(enabled); }

}  // namespace quorvel
