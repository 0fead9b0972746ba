#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace quorvel::test {

// Runs pactl against the test server (PULSE_SERVER); returns its stdout, or
// nullopt when it failed.
std::optional<QString> pactl(const QStringList& arguments);

// A virtual capture device on the test server: a pipe source with `channels`
// channels of 16-bit samples at `rate`. Writing frames into it makes the
// server capture them. Unloaded when destroyed (or by unload()).
class PipeSource {
 public:
  PipeSource(QString name, int channels, int rate, QString description = {});
  ~PipeSource();
  PipeSource(const PipeSource&) = delete;
  PipeSource& operator=(const PipeSource&) = delete;

  bool loaded() const { return moduleIndex_ >= 0; }
  const QString& name() const { return name_; }
  // Interleaved 16-bit frames; written on a background thread.
  void write(std::vector<std::int16_t> samples);
  // The same in pieces of `pieceSamples`, one every `interval`, as a device that
  // delivers small buffers in real time.
  void writePaced(std::vector<std::int16_t> samples, std::size_t pieceSamples, std::chrono::milliseconds interval);
  // Writes on the caller's thread, after what earlier writes gave, and returns once the pipe
  // holds them: for a caller that paces the audio itself and needs its pieces in order.
  void writeNow(const std::int16_t* samples, std::size_t count);
  void unload();

 private:
  QString name_;
  QString fifoPath_;
  int moduleIndex_ = -1;
  int fd_ = -1;
  std::vector<std::thread> writers_;
};

// Interleaved frames: channel c is a sine of `frequency` Hz at `amplitudes[c]`
// (linear, full scale 1.0).
std::vector<std::int16_t> sineFrames(int rate, double seconds, double frequency, const std::vector<double>& amplitudes);

// How many record streams the test server has open from `sourceName`.
int recordStreamsFrom(const QString& sourceName);

}  // namespace quorvel::test
