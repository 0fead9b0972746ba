/*
 * Feeds synthetic buffers to AudioLevelMeasurement and checks the levels, signal status, peak hold
 * and reporting pace it returns. Time is passed in with each buffer, so the tests step a clock
 * value by hand and never sleep.
 */
#include "AudioUtility/AudioLevelMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Clock = AudioLevelMeasurement::Clock;

// 20 ms of mono float at 16 kHz: a square wave of amplitude `a` (RMS = peak = a).
AudioPcmBuffer level(float a, float peak = -1) {
  auto buffer = *AudioPcmBuffer::make(*AudioFormat::make(AudioSampleType::float32, 16000, 1, false), 320);
  buffer.setFrameLength(320);
  auto samples = buffer.mutableFloatChannel();
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2 ? -a : a);
  // One raised sample sets the peak and hardly moves the RMS: with a = 0.1 and peak = 1, the RMS
  // is sqrt((319 * 0.01 + 1) / 320), about 0.114. A negative peak leaves the wave as it is.
  if (peak >= 0) samples[7] = peak;
  return buffer;
}

// Turns decibels into linear amplitude: -20 gives 0.1.
float fromDb(float db) { return std::pow(10.0f, db / 20.0f); }

TEST(AudioLevelMeasurementTest, StatusTable) {
  struct Case { const char* what; std::vector<AudioPcmBuffer> buffers; SignalStatus status; };
  const std::vector<Case> cases{
      {"silence", {level(0)}, SignalStatus::noSignal},
      {"full scale peak", {level(0.1f, 1.0f)}, SignalStatus::clipping},
      {"peak of exactly -1 dBFS", {level(0.1f, fromDb(-1.0f))}, SignalStatus::optimal},
      {"quiet speech at -45 dBFS", {level(fromDb(-45))}, SignalStatus::weak},
      {"speech at -20 dBFS", {level(fromDb(-20))}, SignalStatus::optimal},
      {"below the gate but not silent", {level(0.002f)}, SignalStatus::weak},
      {"below the gate after speech", {level(fromDb(-20)), level(0.002f)}, SignalStatus::optimal},
  };
  for (const auto& c : cases) {
    AudioLevelMeasurement m;
    auto t = Clock::now();
    std::optional<LevelSnapshot> last;
    for (const auto& b : c.buffers) {
      last = m.processLevel(b, t);
      // Longer than the tenth of a second between reports, so each buffer yields a snapshot and
      // `last` belongs to the final one.
      t += 200ms;
    }
    ASSERT_TRUE(last) << c.what;
    EXPECT_EQ(last->signalStatus, c.status) << c.what;
  }
}

TEST(AudioLevelMeasurementTest, SilenceReportsFloorAndPeakHoldFalls) {
  AudioLevelMeasurement m;
  auto t = Clock::now();
  auto first = m.processLevel(level(0.5f), t);
  ASSERT_TRUE(first);
  EXPECT_NEAR(first->rmsDBFS, 20 * std::log10(0.5f), 0.01);
  EXPECT_NEAR(first->peakHoldDBFS, 20 * std::log10(0.5f), 0.01);
  float expectedHold = 0.5f;
  for (int i = 0; i < 12; ++i) {
    t += 100ms;
    auto s = m.processLevel(level(0), t);
    ASSERT_TRUE(s);
    // The hold falls by 0.05 of linear amplitude per 100 ms, so 0.5 is used up after ten steps and
    // the last rounds stay at zero.
    expectedHold = std::max(expectedHold - 0.05f, 0.0f);
    EXPECT_EQ(s->peakDBFS, -100);
    EXPECT_EQ(s->signalStatus, SignalStatus::noSignal);
    // Near zero the logarithm runs far below the -100 floor, so the comparison stops there.
    if (expectedHold > 1e-4f) {
      EXPECT_NEAR(s->peakHoldDBFS, 20 * std::log10(expectedHold), 0.05) << i;
    }
  }
  auto end = m.processLevel(level(0), t + 100ms);
  EXPECT_EQ(end->peakHoldDBFS, -100);
  // RMS still averages the newest five buffers, all silent now.
  EXPECT_EQ(end->rmsDBFS, -100);
}

TEST(AudioLevelMeasurementTest, ReportsAtMostEveryTenthOfASecondWithThePeakSinceTheLast) {
  AudioLevelMeasurement m;
  auto t = Clock::now();
  ASSERT_TRUE(m.processLevel(level(0.1f), t));  // the first buffer always reports
  std::vector<int> reportsAt;
  for (int i = 1; i <= 10; ++i) {
    t += 20ms;
    // The loud third buffer gets no report of its own; its peak has to survive until the fifth,
    // 100 ms after the first report.
    if (auto s = m.processLevel(level(0.1f, i == 3 ? 0.8f : -1), t)) {
      reportsAt.push_back(i);
      if (i == 5) {
        EXPECT_NEAR(s->peakDBFS, 20 * std::log10(0.8f), 0.01);
      }
    }
  }
  EXPECT_EQ(reportsAt, (std::vector<int>{5, 10}));
  m.reset();
  // Just 1 ms after the report at i = 10, so without the reset nothing would be returned.
  EXPECT_TRUE(m.processLevel(level(0.1f), t + 1ms));  // and again after a reset
}

}  // namespace
}  // namespace quorvel
