/*
 * Feeds test audio into PulseAudio by driving the pactl command and writing to the FIFO of a pipe
 * source. The constructor loads the module and opens the write end. A test then waits for a
 * recorder and calls play, whose thread writes until the destructor raises the shared stop flag.
 */
#include "PipeAudioSource.h"

#include "support/TestSupport.h"

#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <optional>

namespace quorvel::test {

std::optional<QString> pactl(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("pactl"), arguments);
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    return std::nullopt;
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

PipeAudioSource::PipeAudioSource(const QString& name) : name_(name), fifo_(directory_.filePath("audio.fifo")) {
  // The module makes the FIFO itself.
  const auto loaded = pactl({"load-module", "module-pipe-source", "source_name=" + name_, "file=" + fifo_,
                             "format=s16le", "rate=16000", "channels=1"});
  // Leaving early keeps module_ and writeEnd_ at -1, so isLoaded() is false and the destructor
  // neither closes nor unloads.
  if (!loaded) return;
  module_ = loaded->trimmed().toInt();
  // PulseAudio holds the read end, so this does not block.
  writeEnd_ = ::open(fifo_.toLocal8Bit().constData(), O_WRONLY);
}

PipeAudioSource::~PipeAudioSource() {
  // The flag must be set before the join, because the silence loop ends only on it. Joining before
  // closing keeps the thread from writing to a closed descriptor.
  stopping_ = true;
  if (writer_.joinable()) writer_.join();
  if (writeEnd_ >= 0) ::close(writeEnd_);
  if (module_ >= 0) pactl({"unload-module", QString::number(module_)});
}

bool PipeAudioSource::waitForRecorder() {
  return waitUntil(
      [&] {
        const auto sources = pactl({"list", "sources", "short"});
        const auto outputs = pactl({"list", "source-outputs", "short"});
        if (!sources || !outputs) return false;
        QString index;
        // Outputs refer to their source by index, not name, so the name is first resolved here
        // through the second tab-separated column.
        for (const auto& line : sources->split('\n')) {
          const auto fields = line.split('\t');
          if (fields.size() > 1 && fields[1] == name_) index = fields[0];
        }
        if (index.isEmpty()) return false;
        for (const auto& line : outputs->split('\n')) {
          const auto fields = line.split('\t');
          if (fields.size() > 1 && fields[1] == index) return true;
        }
        return false;
      },
      std::chrono::seconds(20));
}

void PipeAudioSource::play(std::vector<char> samples) {
  // Call play once per object: assigning to a std::thread that is still joinable terminates the
  // program.
  writer_ = std::thread([this, samples = std::move(samples)] {
    auto write = [this](const char* data, std::size_t size) {
      while (size > 0 && !stopping_) {
        const auto written = ::write(writeEnd_, data, size);
        if (written <= 0) return;
        data += written;
        size -= static_cast<std::size_t>(written);
      }
    };
    write(samples.data(), samples.size());
    // Trailing silence lets the recogniser hear the end of the utterance.
    const std::vector<char> silence(3200, 0);  // 100 ms
    while (!stopping_) {
      write(silence.data(), silence.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
}

}  // namespace quorvel::test
