#pragma once

#include "AudioUtility/PulseFixture.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorvel::test {

// Recorded speech (16 kHz mono) written into a pipe source at the pace of real time. Each
// `feed` writes what is due by then, so a feeder that was held up writes what it owes in one
// piece and the audio keeps its timing (a capture dates what waited back from its reading).
// Sample i is due i / 16000 s after the feed began: the axis on which an entry's date is
// set against the sound it heard.
class PacedSpeech {
 public:
  static constexpr int kRate = 16000;

  // `samples` played once or, when `looped`, over and over from the first `feed`.
  PacedSpeech(PipeSource& source, std::vector<std::int16_t> samples, bool looped);

  // Writes what is due; false once a sound played once has been written whole.
  bool feed();
  // Ends the sound `seconds` after its start: nothing after that is written.
  void endAt(double seconds);
  // Seconds since the feed began, on its own clock (for pacing, never for a verdict).
  double elapsed() const;
  // Where `date` falls on the sound: seconds from its first sample.
  double at(const QDateTime& date) const;
  double soundSeconds() const { return static_cast<double>(samples_.size()) / kRate; }

 private:
  PipeSource& source_;
  std::vector<std::int16_t> samples_;
  bool looped_;
  std::optional<std::size_t> end_;  // in samples
  bool started_ = false;
  qint64 began_ = 0;  // ms since 1970
  QElapsedTimer clock_;
  std::size_t written_ = 0;
};

// How long the recorded command "go forward ten meters" is, in seconds.
double commandSeconds();
// The recorded command "go forward ten meters" (2.79 s; its first sound 0.2 s in, its words
// from 0.5 s to 2.4 s) followed by `silence` seconds of silence.
std::vector<std::int16_t> commandFollowedBySilence(double silence);

// Speaks the command (each followed by a second of silence) again and again until `heard`
// holds, then to the end of the command under way and two seconds of silence; whether it
// held. A channel may hear only a while after its source is captured: a capture may open a
// moment after the first words, a helper that failed to start starts again 1, 2, 4 ... s
// later. `bound` only ends a run that hangs.
bool speakCommandUntil(PipeSource& source, const std::function<bool()>& heard,
                       std::chrono::seconds bound = std::chrono::seconds(180));

}  // namespace quorvel::test
