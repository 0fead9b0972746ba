#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <optional>
#include <vector>

#include <QStringList>

namespace quorvel::test {

// A PulseAudio source (16 kHz mono s16le) fed from a FIFO: what the test writes
// is what a recorder of the source captures. Unloaded when destroyed.
class PipeAudioSource {
 public:
  explicit PipeAudioSource(const QString& name);
  ~PipeAudioSource();

  bool isLoaded() const { return module_ >= 0; }
  const QString& name() const { return name_; }

  // True once some client records from the source.
  bool waitForRecorder();
  // Writes the samples, then silence about as fast as it plays, until the source is destroyed.
  void play(std::vector<char> samples);

 private:
  QString name_;
  QTemporaryDir directory_;
  QString fifo_;
  int module_ = -1;
  int writeEnd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread writer_;
};

// Runs pactl with the arguments; its standard output, or nothing when it failed.
std::optional<QString> pactl(const QStringList& arguments);

}  // namespace quorvel::test
