#pragma once

namespace quorvel {

class TranscriptEntry;

// Told, in a separately queued main-thread task, that an entry's in-progress or seen
// flag changed. The entry does not own its delegate.
class TranscriptEntryDelegate {
 public:
  virtual ~TranscriptEntryDelegate() = default;
  virtual void entryStateDidChange(TranscriptEntry& entry) = 0;
};

}  // namespace quorvel
