#pragma once

#include <QString>

namespace quorvel {

// Where the text of a transcript entry came from.
enum class TranscriptEntrySource {
  audio,       // recognised from a channel, local or received from another machine
  typed,       // typed into a window or sent through the local API
  automation,  // posted by an automation action or a control command
};

inline QString toString(TranscriptEntrySource source) {
  switch (source) {
    case TranscriptEntrySource::audio: return QStringLiteral("audio");
    case TranscriptEntrySource::typed: return QStringLiteral("typed");
    case TranscriptEntrySource::automation: return QStringLiteral("automation");
  }
  return QStringLiteral("audio");
}

}  // namespace quorvel
