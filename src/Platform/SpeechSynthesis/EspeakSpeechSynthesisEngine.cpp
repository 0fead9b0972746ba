/*
 * Takes utterances from callers and has one worker thread synthesise and play them. speak() pushes
 * under mutex_ and wakes run(), which pops the front utterance and hands it to speakNow(), where
 * synthesis, playback and delegate calls happen without the queue lock held. stop_ is guarded by
 * the same mutex and ends both the wait for work and the playback in progress. Voice lookups use a
 * lock of their own and a list fetched once.
 */
#include "Platform/SpeechSynthesis/EspeakSpeechSynthesisEngine.h"

#include "Logging/Logging.h"
#include "Platform/SpeechSynthesis/EspeakLibrary.h"
#include "Platform/SpeechSynthesis/SpeechRate.h"

#include <QLocale>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace quorvel {

EspeakSpeechSynthesisEngine::EspeakSpeechSynthesisEngine() : EspeakSpeechSynthesisEngine(nullptr, Options{}) {}

// A null delegate is replaced by a base-class object whose callbacks do nothing, so the rest of
// the code calls delegate_ unchecked.
EspeakSpeechSynthesisEngine::EspeakSpeechSynthesisEngine(std::shared_ptr<SpeechSynthesisEngineDelegate> delegate,
                                                         Options options)
    : delegate_(delegate ? std::move(delegate) : std::make_shared<SpeechSynthesisEngineDelegate>()),
      options_(std::move(options)) {
  // Started in the body, when every member is constructed, because run() uses the options, mutex
  // and queue straight away.
  worker_ = std::thread([this] { run(); });
}

EspeakSpeechSynthesisEngine::~EspeakSpeechSynthesisEngine() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Playback notices stop_ between chunks, but a synthesis call under way runs to its end first.
  // With the worker gone, the leftovers are read without the lock.
  worker_.join();
  for (const auto& utterance : queue_) delegate_->didCancel(utterance);
}

std::vector<SpeechVoice> EspeakSpeechSynthesisEngine::voices() const {
  std::lock_guard lock(voicesMutex_);
  // The lock stays held during the fetch so that simultaneous first callers share one result.
  if (!voices_) voices_ = EspeakLibrary::voices();
  return *voices_;
}

std::optional<SpeechVoice> EspeakSpeechSynthesisEngine::voice(const QString& identifier) const {
  const auto all = voices();
  const auto it = std::find_if(all.begin(), all.end(), [&](const auto& v) { return v.identifier == identifier; });
  if (it == all.end()) return std::nullopt;
  return *it;
}

std::optional<SpeechVoice> EspeakSpeechSynthesisEngine::voiceForLanguage(const QString& languageCode) const {
  return SpeechVoice::bestForLanguage(voices(), languageCode);
}

std::optional<SpeechVoice> EspeakSpeechSynthesisEngine::defaultVoice() const {
  // The system name has the form "de_DE"; English is the fallback when no voice fits it.
  if (auto voice = voiceForLanguage(QLocale::system().name())) return voice;
  return voiceForLanguage(QStringLiteral("en"));
}

void EspeakSpeechSynthesisEngine::speak(const SpeechUtterance& utterance) {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    queue_.push_back(utterance);
  }
  wake_.notify_one();
}

bool EspeakSpeechSynthesisEngine::stopping() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

void EspeakSpeechSynthesisEngine::run() {
  // Lives as long as the loop, so consecutive utterances can share one connection.
  PulsePlayback playback(options_.applicationName, options_.sinkName);
  for (;;) {
    SpeechUtterance next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      // Tested before the queue is touched, so waiting utterances stay there for the destructor to
      // cancel.
      if (stop_) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    speakNow(next, playback);
  }
}

void EspeakSpeechSynthesisEngine::speakNow(const SpeechUtterance& utterance, PulsePlayback& playback) {
  static const auto log = Logging::logger("SpeechSynthesizer");
  std::optional<QString> voiceIdentifier;
  if (utterance.voice) {
    voiceIdentifier = utterance.voice->identifier;
  } else if (auto fallback = defaultVoice()) {
    voiceIdentifier = fallback->identifier;
  }
  auto speech = EspeakLibrary::synthesize(utterance.text, voiceIdentifier, SpeechRate::wordsPerMinute(utterance.rate));
  if (!speech) {
    log->error("Cannot speak an utterance: {}", speech.error().description().toStdString());
    // No didStart precedes this didCancel, since nothing was played.
    delegate_->didCancel(utterance);
    return;
  }
  delegate_->didStart(utterance);
  std::size_t nextWord = 0;
  std::size_t nextMarker = 0;
  // Both cursors only move forward, so an entry waits for those before it. With words at 0, 80 and
  // 120 ms, a call with 99 reports the first two.
  const auto progress = [&](int playedMs) {
    // Report each word and marker once the audio before it has been handed to the server.
    while (nextMarker < speech->markers.size() && speech->markers[nextMarker].audioPositionMs <= playedMs) {
      delegate_->willSpeakMarker(speech->markers[nextMarker++].name, utterance);
    }
    while (nextWord < speech->words.size() && speech->words[nextWord].audioPositionMs <= playedMs) {
      const auto& word = speech->words[nextWord++];
      delegate_->willSpeakRange(word.textStart, word.textLength, utterance);
    }
  };
  const auto played = playback.play(speech->samples, speech->sampleRate, progress, [this] { return stopping(); });
  if (!played) {
    log->error("Cannot play an utterance: {}", played.error().description().toStdString());
    delegate_->didCancel(utterance);
  } else if (stopping()) {
    // play() also returns success when stopped early, so stop_ tells a cut-off utterance from a
    // finished one.
    delegate_->didCancel(utterance);
  } else {
    delegate_->didFinish(utterance);
  }
}

}  // namespace quorvel
