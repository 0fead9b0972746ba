#pragma once

#include "DocumentSchema/DocumentTypes.h"
#include "Transcript/TranscriptEntrySource.h"

#include <QDateTime>

#include <google/protobuf/timestamp.pb.h>

namespace quorvel {

// The wire and export form of an entry's parts (QVTranscript.Entry).
struct TranscriptEntryRecord {
  // audio 1, typed 2, automation 3; unspecified is never written.
  static QVEntrySource toEntrySource(TranscriptEntrySource source);
  // The receiving side: typed and automation by name, every other number is audio.
  static TranscriptEntrySource fromEntrySource(int number);

  // Whole seconds since 1970 and the remaining nanoseconds, normalised into 0..999,999,999
  // (so a date before 1970 has negative seconds and positive nanoseconds).
  static google::protobuf::Timestamp toTimestamp(const QDateTime& date);
  // An absent date reads as 1970-01-01T00:00:00Z.
  static QDateTime fromTimestamp(const google::protobuf::Timestamp* timestamp);
};

}  // namespace quorvel
