#include "SpeechRecognition/CaptureTimeline.h"

#include <gtest/gtest.h>

using namespace quorvel;

// Media time maps to the capture time of its audio, across gaps in delivery and small
// wobbles of the arrival stamps.
TEST(CaptureTimeline, MapsMediaTimeToWhenItsAudioWasCaptured) {
  CaptureTimeline timeline;
  EXPECT_DOUBLE_EQ(timeline.captureTimeAt(1.0, 42.0), 42.0) << "nothing given yet: the fallback";
  // 1 s of audio from t=1000, delivered in 0.1 s buffers, one of them stamped a little late.
  for (int i = 0; i < 10; ++i) timeline.append(i * 0.1, 0.1, 1000.0 + i * 0.1 + (i == 5 ? 0.05 : 0.0));
  // Nothing for a minute, then another second.
  for (int i = 0; i < 10; ++i) timeline.append(1.0 + i * 0.1, 0.1, 1061.0 + i * 0.1);
  const std::vector<std::pair<double, double>> cases = {
      {0.0, 1000.0}, {0.55, 1000.55}, {0.95, 1000.95}, {1.0, 1061.0}, {1.5, 1061.5}, {2.5, 1062.5}};
  for (const auto& [media, captured] : cases) {
    EXPECT_NEAR(timeline.captureTimeAt(media, 0), captured, 1e-9) << media;
  }
}
