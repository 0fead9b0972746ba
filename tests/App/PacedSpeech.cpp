/*
 * Elapsed time becomes a count of samples owed, and each feed writes the difference from what was
 * already written. The functions at the end load the recorded command and drive such feeds from
 * the event loop.
 */
#include "PacedSpeech.h"

#include "Platform/Speech/RecordedSpeech.h"

#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>

namespace quorvel::test {

PacedSpeech::PacedSpeech(PipeSource& source, std::vector<std::int16_t> samples, bool looped)
    : source_(source), samples_(std::move(samples)), looped_(looped) {}

bool PacedSpeech::feed() {
  if (!started_) {
    // Taken together with the clock's start, so that `at` (wall time) and `elapsed` share one
    // zero.
    began_ = QDateTime::currentMSecsSinceEpoch();
    clock_.start();
    started_ = true;
  }
  // Counted from the start, not per call, so rounding never adds up: 50 ms gives 50 * 16000 / 1000
  // = 800 samples.
  auto due = static_cast<std::size_t>(clock_.elapsed()) * kRate / 1000;
  if (!looped_) due = std::min(due, samples_.size());
  // An end earlier than what is already written leaves nothing due, and the feed reports false.
  if (end_) due = std::min(due, *end_);
  if (due > written_) {
    std::vector<std::int16_t> piece;
    piece.reserve(due - written_);
    for (std::size_t i = written_; i < due; ++i) piece.push_back(samples_[i % samples_.size()]);
    source_.writeNow(piece.data(), piece.size());
    written_ = due;
  }
  if (end_) return written_ < *end_;
  return looped_ || written_ < samples_.size();
}

void PacedSpeech::endAt(double seconds) { end_ = static_cast<std::size_t>(seconds * kRate); }

double PacedSpeech::elapsed() const { return started_ ? static_cast<double>(clock_.elapsed()) / 1000.0 : 0.0; }

double PacedSpeech::at(const QDateTime& date) const {
  return static_cast<double>(date.toMSecsSinceEpoch() - began_) / 1000.0;
}

double commandSeconds() {
  static const double seconds = static_cast<double>(readSamples(goForwardRawPath()).size()) / PacedSpeech::kRate;
  return seconds;
}

std::vector<std::int16_t> commandFollowedBySilence(double silence) {
  auto samples = readSamples(goForwardRawPath());
  samples.resize(samples.size() + static_cast<std::size_t>(silence * PacedSpeech::kRate), 0);
  return samples;
}

bool speakCommandUntil(PipeSource& source, const std::function<bool()>& heard, std::chrono::seconds bound) {
  using namespace std::chrono_literals;
  PacedSpeech speech(source, commandFollowedBySilence(1.0), true);
  bool held = false;
  // `elapsed` is 0 until the first feed, so a positive bound lets the loop run at least once.
  while (!held && speech.elapsed() < static_cast<double>(bound.count())) {
    speech.feed();
    spinEventLoop(50ms);
    held = heard();
  }
  // Rounded up to a whole repetition: with a 3.79 s sound, stopping at 5 s gives ceil(1.32) * 3.79
  // = 7.58 s, so no command is cut short.
  speech.endAt(std::ceil(speech.elapsed() / speech.soundSeconds()) * speech.soundSeconds());
  while (speech.feed()) spinEventLoop(50ms);
  PacedSpeech silence(source, std::vector<std::int16_t>(PacedSpeech::kRate, 0), false);
  while (silence.feed()) spinEventLoop(50ms);
  return held;
}

}  // namespace quorvel::test
