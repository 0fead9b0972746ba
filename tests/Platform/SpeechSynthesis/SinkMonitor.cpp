/*
 * Records a sink's monitor source through PulseAudio's blocking simple API, on a thread that reads
 * until it is stopped or a read fails and that sets a flag, never cleared, at a sample louder than
 * 1000.
 */
#include "Platform/SpeechSynthesis/SinkMonitor.h"

#include <pulse/error.h>

#include <cstdint>
#include <cstdlib>

namespace quorvel::test {

SinkMonitor::SinkMonitor(const std::string& sink) {
  pa_sample_spec spec{PA_SAMPLE_S16NE, 22050, 1};
  const std::string monitor = sink + ".monitor";
  int error = 0;
  stream_ = pa_simple_new(nullptr, "quorvel-test", PA_STREAM_RECORD, monitor.c_str(), "monitor", &spec, nullptr,
                          nullptr, &error);
  if (!stream_) {
    error_ = pa_strerror(error);
    return;
  }
  thread_ = std::thread([this] {
    std::int16_t buffer[2205];
    int error = 0;
    while (!stop_ && pa_simple_read(stream_, buffer, sizeof buffer, &error) >= 0) {
      for (const auto sample : buffer) {
        if (std::abs(static_cast<int>(sample)) > 1000) heard_ = true;
      }
    }
  });
}

SinkMonitor::~SinkMonitor() {
  // Stop, join, then free: the thread uses the stream until it ends.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (stream_) pa_simple_free(stream_);
}

}  // namespace quorvel::test
