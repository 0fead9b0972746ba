// Cost of capturing and converting one second of 48 kHz stereo audio, as
// captured (10 ms buffers), to one 16 kHz mono channel: the recognisers'
// int16 and the meter's float32. "rtf" is CPU seconds per second of audio for
// one channel; the target is below 0.005. Baseline: the capture copy alone.
#include "AudioUtility/AudioConverter.h"
#include "AudioUtility/AudioInputDelegate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace quorvel;

std::vector<std::int16_t> oneSecondStereo() {
  std::vector<std::int16_t> samples(48000 * 2);
  for (int f = 0; f < 48000; ++f) {
    samples[2 * f] = std::int16_t(12000 * std::sin(2 * M_PI * 1000 * f / 48000.0));
    samples[2 * f + 1] = std::int16_t(6000 * std::sin(2 * M_PI * 300 * f / 48000.0));
  }
  return samples;
}

void run(benchmark::State& state, std::optional<AudioSampleType> target) {
  const auto audio = oneSecondStereo();
  const auto captured = *AudioFormat::make(AudioSampleType::int16, 48000, 2);
  std::optional<AudioFormat> format;
  if (target) format = AudioFormat::make(*target, 16000, 1);
  std::shared_ptr<AudioConverter> converter;
  std::size_t produced = 0;
  AudioInputDelegate delegate([&](AudioPcmBuffer buffer) {
    if (!format) {
      produced += buffer.frameLength();
      return;
    }
    auto result = convertPcmBuffer(buffer, *format, {0}, converter);
    if (result) {
      converter = result->converter;
      produced += result->buffer.frameLength();
    }
  });
  const auto* bytes = reinterpret_cast<const std::byte*>(audio.data());
  for (auto _ : state) {
    for (int block = 0; block < 100; ++block) {
      delegate.captureOutput(CaptureSampleBuffer{bytes + block * 1920, 1920, captured, 2, std::nullopt});
    }
  }
  benchmark::DoNotOptimize(produced);
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CaptureCopyBaseline(benchmark::State& state) { run(state, std::nullopt); }
void BM_CaptureConvertToInt16(benchmark::State& state) { run(state, AudioSampleType::int16); }
void BM_CaptureConvertToFloat32(benchmark::State& state) { run(state, AudioSampleType::float32); }

BENCHMARK(BM_CaptureCopyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureConvertToInt16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureConvertToFloat32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
