#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "CommonHelpers/WatchdogClock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

// Notices that a run's audio stopped coming: a source that stops delivering in the middle
// of a word (a stalled pipe, a hung device) would otherwise leave the utterance under way in
// progress until audio resumes, however long that takes. Once nothing has arrived for the
// end-of-speech hangover, `onStall` runs on the run's strand, once per stall; the run then
// finalises what was heard. Time the process did not run (stopped, starved) or the machine
// slept is no stall: its audio is waiting to be read, or was never made. Made and fed on that
// strand.
class StalledAudioWatch {
 public:
  // As long as the energy gate holds an utterance open after its last loud frame.
  static constexpr std::chrono::milliseconds kLimit{1000};
  static constexpr std::chrono::milliseconds kCheckInterval{200};
  // Nothing for this long is a dead input, not a pause: even silence delivers samples.
  static constexpr std::chrono::milliseconds kNoInputLimit{5000};

  // `onInput(false)` runs once the input has delivered nothing for kNoInputLimit, and
  // `onInput(true)` at the first audio after that; both on the strand.
  StalledAudioWatch(ActorRuntime::Strand strand, std::function<void()> onStall, WatchdogClock clock = {},
                    std::function<void(bool delivering)> onInput = {});
  ~StalledAudioWatch();
  StalledAudioWatch(const StalledAudioWatch&) = delete;
  StalledAudioWatch& operator=(const StalledAudioWatch&) = delete;

  void audioArrived();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quorvel
