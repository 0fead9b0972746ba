/*
 * Translates media time to capture time through a bounded list of stretches, inside each of which
 * both clocks advance together; appending extends the newest stretch or opens another, and lookups
 * search from the newest back.
 */
#include "SpeechRecognition/CaptureTimeline.h"

#include <cmath>

namespace quorvel {

void CaptureTimeline::append(double mediaStart, double seconds, double captureTime) {
  if (!stretches_.empty()) {
    auto& last = stretches_.back();
    const double expected = last.captureStart + (mediaStart - last.mediaStart);
    // Audio that follows on in time continues the stretch; after a gap a new one begins.
    if (std::abs(mediaStart - last.mediaEnd) < 1e-6 && std::abs(captureTime - expected) <= kJitter) {
      last.mediaEnd = mediaStart + seconds;
      return;
    }
  }
  stretches_.push_back(Stretch{mediaStart, mediaStart + seconds, captureTime});
  if (stretches_.size() > kMaximumStretches) stretches_.pop_front();
}

double CaptureTimeline::captureTimeAt(double mediaTime, double fallback) const {
  if (stretches_.empty()) return fallback;
  for (auto it = stretches_.rbegin(); it != stretches_.rend(); ++it) {
    if (it->mediaStart <= mediaTime) return it->captureStart + (mediaTime - it->mediaStart);
  }
  // Media time before the oldest kept stretch is extrapolated backwards: with mediaStart 10 and
  // captureStart 500, media time 8 gives 498.
  const auto& first = stretches_.front();
  return first.captureStart - (first.mediaStart - mediaTime);
}

}  // namespace quorvel
