#pragma once

#include "Platform/SpeechSynthesis/SpeechSynthesisEngine.h"
#include "Platform/SpeechSynthesis/SpeechSynthesisEngineDelegate.h"
#include "Transcript/SpeechSynthesisOptions.h"
#include "Transcript/Transcript.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <spdlog/logger.h>

#include <functional>
#include <memory>

namespace quorvel {

// Reads finished transcript entries aloud: every entry the transcript publishes that is no
// longer in progress, in its translation when it has one. Speaks only once started (the
// "speech-synthesis" feature flag was on at launch) and while the user's options enable it.
// Main thread only.
class SpeechSynthesizer : public QObject {
  Q_OBJECT

 public:
  // Makes the platform synthesiser, on first use, with the delegate that hears its callbacks.
  using EngineFactory =
      std::function<std::unique_ptr<SpeechSynthesisEngine>(std::shared_ptr<SpeechSynthesisEngineDelegate>)>;

  // espeak-ng played on the default output.
  static EngineFactory defaultEngineFactory();

  explicit SpeechSynthesizer(EngineFactory engineFactory = defaultEngineFactory(), QObject* parent = nullptr);
  ~SpeechSynthesizer() override;

  const SpeechSynthesisOptions& options() const { return options_; }
  // A different value is stored, announced and then start() runs; an equal one is only stored.
  void setOptions(const SpeechSynthesisOptions& options);

  Transcript* transcript() const { return transcript_.data(); }
  void setTranscript(Transcript* transcript) { transcript_ = transcript; }  // held weakly

  bool hasStarted() const { return hasStarted_; }
  void setHasStarted(bool started) { hasStarted_ = started; }

  // Rebuilds the subscription to the transcript's published entries.
  void start();

  // The owner's start-up sequence: hand over the transcript, start (which subscribes nothing
  // yet), then count as started when the feature flag is on.
  void launch(Transcript* transcript, bool speechSynthesisFlag);
  // The same with the flag read from the feature-flag service.
  void launch(Transcript* transcript);

  bool isSubscribed() const { return static_cast<bool>(subscription_); }

  // Hands one utterance to the platform synthesiser, which speaks them in order.
  void speak(const QString& text, const SpeechSynthesisOptions& options);

  // The platform synthesiser's voices (for the settings page); makes it on first use.
  SpeechSynthesisEngine& engine();

 signals:
  void optionsChanged();

 private:
  void deliver(const TranscriptEntryPtr& entry, const SpeechSynthesisOptions& options);

  std::shared_ptr<spdlog::logger> log_;
  SpeechSynthesisOptions options_;
  QPointer<Transcript> transcript_;
  bool hasStarted_ = false;
  QMetaObject::Connection subscription_;
  EngineFactory engineFactory_;
  std::shared_ptr<SpeechSynthesisEngineDelegate> synthesizerDelegate_;
  std::unique_ptr<SpeechSynthesisEngine> engine_;
};

}  // namespace quorvel
