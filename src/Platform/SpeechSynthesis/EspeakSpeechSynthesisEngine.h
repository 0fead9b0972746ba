#pragma once

#include "Platform/SpeechSynthesis/PulsePlayback.h"
#include "Platform/SpeechSynthesis/SpeechSynthesisEngine.h"
#include "Platform/SpeechSynthesis/SpeechSynthesisEngineDelegate.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvel {

// Speaks with espeak-ng and plays through the sound server. A thread of its own synthesises
// and plays the queued utterances in order, since both block for as long as the speech
// lasts. Destroying it stops the current utterance and cancels the queued ones.
class EspeakSpeechSynthesisEngine final : public SpeechSynthesisEngine {
 public:
  struct Options {
    QString applicationName = QStringLiteral("Quorvel");
    std::optional<QString> sinkName;  // absent: the default output
  };

  EspeakSpeechSynthesisEngine();
  // A null delegate hears nothing.
  EspeakSpeechSynthesisEngine(std::shared_ptr<SpeechSynthesisEngineDelegate> delegate, Options options);
  ~EspeakSpeechSynthesisEngine() override;

  std::vector<SpeechVoice> voices() const override;
  std::optional<SpeechVoice> voice(const QString& identifier) const override;
  std::optional<SpeechVoice> voiceForLanguage(const QString& languageCode) const override;
  std::optional<SpeechVoice> defaultVoice() const override;

  void speak(const SpeechUtterance& utterance) override;

 private:
  void run();
  void speakNow(const SpeechUtterance& utterance, PulsePlayback& playback);
  bool stopping() const;

  std::shared_ptr<SpeechSynthesisEngineDelegate> delegate_;
  Options options_;
  mutable std::mutex voicesMutex_;
  mutable std::optional<std::vector<SpeechVoice>> voices_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<SpeechUtterance> queue_;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace quorvel
