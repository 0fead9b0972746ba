#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace quorvel {

// The audio of one utterance: mono signed 16-bit samples, with where each word and
// marker begins.
struct SynthesizedSpeech {
  struct Word {
    int audioPositionMs = 0;
    qsizetype textStart = 0;   // in UTF-16 code units of the utterance's text
    qsizetype textLength = 0;
  };
  struct Marker {
    int audioPositionMs = 0;
    QString name;
  };

  int sampleRate = 0;
  std::vector<std::int16_t> samples;
  std::vector<Word> words;
  std::vector<Marker> markers;
};

}  // namespace quorvel
