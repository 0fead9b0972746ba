#include "Platform/Speech/SpeechEnergyGate.h"
#include "RecordedSpeech.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace quorvel;

namespace {

constexpr int kRate = SpeechEnergyGate::kSampleRate;

std::vector<int16_t> roomNoise(double seconds, double dbfs, unsigned seed = 3) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, 32768.0 * std::pow(10.0, dbfs / 20.0));
  std::vector<int16_t> out(static_cast<std::size_t>(seconds * kRate));
  for (auto& s : out) s = static_cast<int16_t>(std::clamp(gauss(random), -32768.0, 32767.0));
  return out;
}

struct Passed {
  std::vector<std::pair<int64_t, std::vector<int16_t>>> runs;  // position, samples
  int closes = 0;
  int64_t total() const {
    int64_t n = 0;
    for (const auto& [at, samples] : runs) n += static_cast<int64_t>(samples.size());
    return n;
  }
};

// Feeds `samples` in buffers of `bufferSamples`; adjacent runs are merged.
Passed feedGate(SpeechEnergyGate& gate, const std::vector<int16_t>& samples, std::size_t bufferSamples) {
  Passed passed;
  std::span<const int16_t> rest(samples);
  while (!rest.empty()) {
    const auto buffer = rest.first(std::min(rest.size(), bufferSamples));
    gate.process(
        buffer,
        [&](std::span<const int16_t> audio, int64_t position) {
          auto& runs = passed.runs;
          if (!runs.empty() && runs.back().first + static_cast<int64_t>(runs.back().second.size()) == position) {
            runs.back().second.insert(runs.back().second.end(), audio.begin(), audio.end());
          } else {
            runs.emplace_back(position, std::vector<int16_t>(audio.begin(), audio.end()));
          }
        },
        [&] { ++passed.closes; });
    rest = rest.subspan(buffer.size());
  }
  return passed;
}

// First and one-past-last sample of the 10 ms frames within 20 dB of the loudest: the
// words, without the faint edges that room noise would cover anyway.
std::pair<int64_t, int64_t> speechSpan(const std::vector<int16_t>& samples) {
  std::vector<double> energy;
  for (std::size_t at = 0; at + 160 <= samples.size(); at += 160) {
    double sum = 0;
    for (std::size_t i = at; i < at + 160; ++i) sum += double(samples[i]) * samples[i];
    energy.push_back(sum / 160);
  }
  const double loudest = *std::max_element(energy.begin(), energy.end());
  int64_t first = -1, last = -1;
  for (std::size_t f = 0; f < energy.size(); ++f) {
    if (energy[f] > loudest / 100) {
      if (first < 0) first = static_cast<int64_t>(f);
      last = static_cast<int64_t>(f);
    }
  }
  return {first * 160, (last + 1) * 160};
}

}  // namespace

TEST(SpeechEnergyGate, SilenceAndSteadyRoomNoiseNeverReachTheDecoder) {
  const std::vector<std::pair<const char*, std::vector<int16_t>>> quiet{
      {"digital silence", std::vector<int16_t>(30 * kRate, 0)},
      {"room noise -70 dBFS", roomNoise(30, -70)},
      {"room noise -45 dBFS", roomNoise(30, -45)},
      {"room noise -30 dBFS", roomNoise(30, -30)}};
  for (const auto& [name, samples] : quiet) {
    SCOPED_TRACE(name);
    SpeechEnergyGate gate;
    const auto passed = feedGate(gate, samples, 320);
    EXPECT_EQ(passed.total(), 0);
    EXPECT_EQ(passed.closes, 0);
    EXPECT_FALSE(gate.isOpen());
    EXPECT_EQ(gate.samplesSeen(), static_cast<int64_t>(samples.size()));
  }
}

TEST(SpeechEnergyGate, RecordedSpeechAfterRoomNoiseReachesTheDecoderFromBeforeItsOnset) {
  const auto speech = test::readSamples(test::goForwardRawPath());
  ASSERT_FALSE(speech.empty());
  for (const double noise : {-75.0, -60.0, -50.0}) {
    // Three seconds of the room, the command, three seconds of the room: the noise runs on under the speech.
    const auto lead = static_cast<int64_t>(3 * kRate);
    auto samples = roomNoise(6 + static_cast<double>(speech.size()) / kRate, noise);
    for (std::size_t i = 0; i < speech.size(); ++i) {
      auto& s = samples[static_cast<std::size_t>(lead) + i];
      s = static_cast<int16_t>(std::clamp(int{s} + int{speech[i]}, -32768, 32767));
    }
    const auto [onset, end] = speechSpan(speech);

    for (const std::size_t bufferSamples : {std::size_t{1}, std::size_t{320}, std::size_t{4096}}) {
      SCOPED_TRACE(testing::Message() << "noise " << noise << " dBFS, buffers of " << bufferSamples);
      SpeechEnergyGate gate;
      const auto passed = feedGate(gate, samples, bufferSamples);
      ASSERT_EQ(passed.runs.size(), 1u) << "one stretch of speech, one stretch of audio; first at "
                                        << passed.runs.front().first << " (" << passed.runs.front().second.size()
                                        << "), second at " << passed.runs.back().first << "; lead " << lead;
      const auto& [position, audio] = passed.runs.front();
      // The pre-roll covers the weak start of the first word...
      EXPECT_LE(position, lead + onset - kRate / 4);
      EXPECT_GE(position, lead - kRate);
      // ...the audio runs on past the last word, so the decoder hears the pause...
      EXPECT_GE(position + static_cast<int64_t>(audio.size()), lead + end + kRate / 2);
      // ...and then the gate closes again.
      EXPECT_EQ(passed.closes, 1);
      EXPECT_FALSE(gate.isOpen());
      // What is handed on is the input at the positions given, unchanged.
      ASSERT_LE(position + static_cast<int64_t>(audio.size()), static_cast<int64_t>(samples.size()));
      EXPECT_TRUE(std::equal(audio.begin(), audio.end(), samples.begin() + position));
    }
  }
}

TEST(SpeechEnergyGate, SoundSoonAfterTheStartOpensWithEverythingBeforeIt) {
  SpeechEnergyGate gate;
  std::vector<int16_t> samples(kRate / 10, 0);  // 100 ms of silence: less than the pre-roll
  const auto tone = std::vector<int16_t>(kRate / 5, 8000);
  samples.insert(samples.end(), tone.begin(), tone.end());
  const auto passed = feedGate(gate, samples, 320);
  ASSERT_EQ(passed.runs.size(), 1u);
  EXPECT_EQ(passed.runs.front().first, 0);
  EXPECT_EQ(passed.runs.front().second.size(), samples.size());
  EXPECT_TRUE(gate.isOpen());
}
