#pragma once

#include "Data/SpeechSynthesizing.h"

#include <memory>

namespace quorvel {

class SpeechSynthesizer;

// The data controller's spoken output: the transcript's speech synthesiser, whose options
// the speech output settings edit. The run-wide gate is the synthesiser's started flag.
class SpeechSynthesizerOutput final : public SpeechSynthesizing {
 public:
  explicit SpeechSynthesizerOutput(std::shared_ptr<SpeechSynthesizer> synthesizer);

  void setTranscript(Transcript* transcript) override;
  void start() override;
  void setEnabled(bool enabled) override;

 private:
  std::shared_ptr<SpeechSynthesizer> synthesizer_;
};

}  // namespace quorvel
