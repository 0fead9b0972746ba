#include "AudioUtility/AudioConverter.h"
#include "AudioUtility/AudioInputDelegate.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace quorvel {
namespace {

AudioFormat fmt(AudioSampleType type, double rate, std::uint32_t channels, bool interleaved = true) {
  return *AudioFormat::make(type, rate, channels, interleaved);
}

// Interleaved float buffer; channel c holds the value c+1 scaled by 0.1.
AudioPcmBuffer constantChannels(std::uint32_t channels, std::uint32_t frames, double rate = 48000) {
  auto buffer = *AudioPcmBuffer::make(fmt(AudioSampleType::float32, rate, channels), frames);
  buffer.setFrameLength(frames);
  auto* data = reinterpret_cast<float*>(buffer.mutablePlaneData(0));
  for (std::uint32_t f = 0; f < frames; ++f)
    for (std::uint32_t c = 0; c < channels; ++c) data[f * channels + c] = 0.1f * float(c + 1);
  return buffer;
}

TEST(AudioConversionTest, OutputCapacityIsRoundedUp) {
  struct Case { std::uint32_t frames; double from; double to; std::uint32_t capacity; };
  for (const auto& c : std::vector<Case>{{480, 48000, 16000, 160}, {1024, 48000, 16000, 342},
                                          {441, 44100, 16000, 160}, {100, 44100, 16000, 37}}) {
    EXPECT_EQ(convertedCapacity(c.frames, c.from, c.to), c.capacity) << c.frames << " @ " << c.from;
  }
  // Beyond 32-bit frame counts is refused, not wrapped.
  EXPECT_FALSE(convertedCapacity(4'000'000'000u, 8000, 48000).has_value());
}

TEST(AudioConversionTest, EmptyBufferIsNoDataAndMakesNoConverter) {
  auto buffer = constantChannels(2, 10);
  buffer.setFrameLength(0);
  auto result = convertPcmBuffer(buffer, fmt(AudioSampleType::float32, 16000, 1), {0}, nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), AudioPcmBufferConvertError::noDataToConvert);
}

TEST(AudioConversionTest, ChannelMapPicksOneChannelWithoutDownmix) {
  const auto source = constantChannels(4, 480);
  for (auto type : {AudioSampleType::float32, AudioSampleType::int16}) {
    auto result = convertPcmBuffer(source, fmt(type, 48000, 1), {2}, nullptr);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->buffer.frameLength(), 480u);
    for (std::uint32_t f = 0; f < 480; f += 97) EXPECT_NEAR(result->buffer.sampleAsFloat(f, 0), 0.3f, 1e-4);
  }
  // A channel the source does not have gives no converter.
  auto missing = convertPcmBuffer(source, fmt(AudioSampleType::float32, 48000, 1), {4}, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), AudioPcmBufferConvertError::noConverter);
}

TEST(AudioConversionTest, StoredConverterIsReusedOrReplaced) {
  const auto target = fmt(AudioSampleType::float32, 16000, 1);
  auto first = convertPcmBuffer(constantChannels(2, 480), target, {0}, nullptr);
  ASSERT_TRUE(first);
  auto again = convertPcmBuffer(constantChannels(2, 480), target, {0}, first->converter);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->converter, first->converter);
  // The stored converter cannot take a 44.1 kHz source: a new one does the work.
  auto replaced = convertPcmBuffer(constantChannels(2, 441, 44100), target, {0}, first->converter);
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced->converter, first->converter);
  EXPECT_EQ(replaced->converter->inputFormat().sampleRate, 44100);
}

// A 1 kHz sine at 48 kHz stereo, streamed in 10 ms buffers through one
// converter to 16 kHz mono, keeps its frequency and level.
// A converted buffer keeps its capture date. Of a stream of 10 ms buffers stamped 10 ms apart,
// every output frame is dated as the input frame it stands for: the resampler's first outputs
// are held back, not late.
TEST(AudioConversionTest, ConvertedBuffersKeepTheirCaptureTimes) {
  using Clock = AudioPcmBuffer::Clock;
  const Clock::time_point start(std::chrono::seconds(100));
  for (const double rate : {16000.0, 48000.0, 44100.0}) {
    std::shared_ptr<AudioConverter> converter;
    std::uint64_t out = 0;  // frames handed out so far
    for (int i = 0; i < 20; ++i) {
      auto buffer = constantChannels(2, static_cast<std::uint32_t>(rate / 100), rate);
      buffer.setCaptureTime(start + std::chrono::milliseconds(10 * i));
      auto result = convertPcmBuffer(buffer, fmt(AudioSampleType::int16, 16000, 1), {1}, converter);
      ASSERT_TRUE(result) << rate;
      converter = result->converter;
      if (result->buffer.frameLength() == 0) continue;  // all held back: nothing is handed on
      ASSERT_TRUE(result->buffer.captureTime()) << rate;
      const std::chrono::duration<double> begins = *result->buffer.captureTime() - start;
      EXPECT_NEAR(begins.count(), static_cast<double>(out) / 16000, 1e-4) << rate << " #" << i;
      out += result->buffer.frameLength();
    }
    EXPECT_GT(out, 16000u / 10) << "most of the audio came out";
  }
  // A buffer that was not captured gives one without a date.
  auto made = constantChannels(1, 160, 16000);
  auto result = convertPcmBuffer(made, fmt(AudioSampleType::int16, 16000, 1), {0}, nullptr);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->buffer.captureTime());
}

TEST(AudioConversionTest, SineKeepsFrequencyAndLevelWhenResampled) {
  for (auto type : {AudioSampleType::int16, AudioSampleType::float32}) {
    const auto target = fmt(type, 16000, 1);
    std::shared_ptr<AudioConverter> converter;
    std::vector<float> out;
    std::uint64_t frame = 0;
    for (int block = 0; block < 100; ++block) {
      auto buffer = *AudioPcmBuffer::make(fmt(AudioSampleType::int16, 48000, 2), 480);
      buffer.setFrameLength(480);
      auto* data = reinterpret_cast<std::int16_t*>(buffer.mutablePlaneData(0));
      for (int f = 0; f < 480; ++f, ++frame) {
        data[2 * f] = std::int16_t(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 1000 * double(frame) / 48000)));
        data[2 * f + 1] = 0;
      }
      auto result = convertPcmBuffer(buffer, target, {0}, converter);
      ASSERT_TRUE(result);
      converter = result->converter;
      for (std::uint32_t f = 0; f < result->buffer.frameLength(); ++f) out.push_back(result->buffer.sampleAsFloat(f, 0));
    }
    ASSERT_GT(out.size(), 15000u);
    const std::span<const float> steady(out.data() + 1000, out.size() - 1000);
    EXPECT_NEAR(test::frequency(steady, 16000), 1000, 2);
    EXPECT_NEAR(test::rms(steady), 0.5 / std::sqrt(2.0), 0.01);
  }
}

TEST(AudioInputDelegateTest, UnknownLayoutAndPartialFramesAreSkipped) {
  std::vector<AudioPcmBuffer> delivered;
  AudioInputDelegate delegate([&](AudioPcmBuffer buffer) { delivered.push_back(std::move(buffer)); });
  std::vector<std::int16_t> samples(960, 1000);
  const auto* bytes = reinterpret_cast<const std::byte*>(samples.data());

  struct Case { std::optional<AudioFormat> format; std::size_t byteCount; std::uint32_t channels; bool delivered; };
  const auto stereo = fmt(AudioSampleType::int16, 48000, 2);
  const std::vector<Case> cases{
      {stereo, 1920, 2, true},
      {std::nullopt, 1920, 2, false},  // unknown layout: never guessed at
      {stereo, 1918, 2, false},        // not a whole number of frames
      {stereo, 1920, 3, false},        // layout disagrees with the stream
  };
  for (const auto& c : cases) {
    delivered.clear();
    delegate.captureOutput(CaptureSampleBuffer{bytes, c.byteCount, c.format, c.channels, std::nullopt});
    EXPECT_EQ(delivered.size(), c.delivered ? 1u : 0u) << c.byteCount;
  }
  delivered.clear();
  delegate.captureOutput(CaptureSampleBuffer{bytes, 1920, stereo, 2, std::nullopt});
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].frameLength(), 480u);
  EXPECT_EQ(std::memcmp(delivered[0].planeData(0), bytes, 1920), 0);
}

}  // namespace
}  // namespace quorvel
