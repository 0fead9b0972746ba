#include "Transcript/TranscriptEntryRecord.h"

#include <algorithm>
#include <cstdint>

namespace quorvel {

QVEntrySource TranscriptEntryRecord::toEntrySource(TranscriptEntrySource source) {
  switch (source) {
    case TranscriptEntrySource::audio: return document::ENTRY_SOURCE_AUDIO;
    case TranscriptEntrySource::typed: return document::ENTRY_SOURCE_TYPED;
    case TranscriptEntrySource::automation: return document::ENTRY_SOURCE_AUTOMATION;
  }
  return document::ENTRY_SOURCE_AUDIO;
}

TranscriptEntrySource TranscriptEntryRecord::fromEntrySource(int number) {
  switch (number) {
    case document::ENTRY_SOURCE_TYPED: return TranscriptEntrySource::typed;
    case document::ENTRY_SOURCE_AUTOMATION: return TranscriptEntrySource::automation;
    default: return TranscriptEntrySource::audio;
  }
}

google::protobuf::Timestamp TranscriptEntryRecord::toTimestamp(const QDateTime& date) {
  // QDateTime keeps milliseconds, so the nanoseconds are exact and need no rounding.
  const std::int64_t msecs = date.isValid() ? date.toMSecsSinceEpoch() : 0;
  std::int64_t seconds = msecs / 1000;
  std::int64_t remainder = msecs % 1000;
  if (remainder < 0) {
    seconds -= 1;
    remainder += 1000;
  }
  google::protobuf::Timestamp timestamp;
  timestamp.set_seconds(seconds);
  timestamp.set_nanos(static_cast<std::int32_t>(remainder * 1'000'000));
  return timestamp;
}

QDateTime TranscriptEntryRecord::fromTimestamp(const google::protobuf::Timestamp* timestamp) {
  if (!timestamp) return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  // Nanoseconds outside their range come from a malformed peer; clamp rather than overflow.
  const std::int64_t nanos = std::clamp<std::int64_t>(timestamp->nanos(), 0, 999'999'999);
  // Round to the nearest millisecond, halves away from zero (nanos are never negative here).
  const std::int64_t millis = (nanos + 500'000) / 1'000'000;
  // The range a Timestamp may hold (years 1 to 9999), so the milliseconds cannot overflow.
  const std::int64_t seconds = std::clamp<std::int64_t>(timestamp->seconds(), -62'135'596'800, 253'402'300'799);
  return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + millis, Qt::UTC);
}

}  // namespace quorvel
