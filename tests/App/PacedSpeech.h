#pragma once

#include "AudioUtility/PulseFixture.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cstdint>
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
  // Seconds since the feed began, on its own clock (for pacing, never for a verdict).
  double elapsed() const;
  // Where `date` falls on the sound: seconds from its first sample.
  double at(const QDateTime& date) const;
  double soundSeconds() const { return static_cast<double>(samples_.size()) / kRate; }

 private:
  PipeSource& source_;
  std::vector<std::int16_t> samples_;
  bool looped_;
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

}  // namespace quorvel::test
