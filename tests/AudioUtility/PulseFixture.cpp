/*
 * Gives tests a capture device they can feed, by loading a pipe source into the sound server with
 * pactl and writing samples into its FIFO. The constructor loads the module and opens the write
 * end, the write methods fill it from background threads or the caller's, and unload() removes the
 * module, joins the writers and closes the descriptor. fd_ and writers_ have no lock, so calls on
 * one source belong on one thread.
 */
#include "PulseFixture.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::test {

std::optional<QString> pactl(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("pactl"), arguments);
  if (!process.waitForFinished(10000) || process.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(process.readAllStandardOutput());
}

PipeSource::PipeSource(QString name, int channels, int rate, QString description) : name_(std::move(name)) {
  fifoPath_ = QDir::temp().filePath(uniqueName(QStringLiteral("quorvel-pipe-")));
  // The module makes the FIFO itself.
  QStringList args{QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                   QStringLiteral("source_name=") + name_, QStringLiteral("file=") + fifoPath_,
                   QStringLiteral("format=s16le"), QStringLiteral("rate=%1").arg(rate),
                   QStringLiteral("channels=%1").arg(channels)};
  if (!description.isEmpty()) args << QStringLiteral("source_properties=device.description=") + description;
  // pactl prints the index of the new module; unload() needs it, and loaded() tests it.
  if (auto out = pactl(args)) moduleIndex_ = out->trimmed().toInt();
  // The module holds the FIFO open for reading, so this does not block.
  if (loaded()) fd_ = ::open(fifoPath_.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
  // Without this a full pipe would make write() fail at once, and the write loops would take that
  // for a lost source.
  if (fd_ >= 0) ::fcntl(fd_, F_SETFL, 0);  // blocking writes from here on
}

PipeSource::~PipeSource() {
  unload();
  // unload() joins the writers when the FIFO was open. This covers the other case, since
  // destroying a joinable thread ends the process.
  for (auto& writer : writers_) writer.join();
  ::unlink(fifoPath_.toLocal8Bit().constData());
}

void PipeSource::write(std::vector<std::int16_t> samples) {
  const std::size_t all = samples.size();
  writePaced(std::move(samples), all, std::chrono::milliseconds(0));
}

// pieceSamples must be above 0 if there are samples, because the loop advances by it.
void PipeSource::writePaced(std::vector<std::int16_t> samples, std::size_t pieceSamples,
                            std::chrono::milliseconds interval) {
  // The thread gets its own copy of the descriptor; it stays valid because unload() joins before
  // closing.
  const int fd = fd_;
  writers_.emplace_back([fd, samples = std::move(samples), pieceSamples, interval] {
    // The source may be unloaded while this still writes: the write then fails instead of
    // the broken pipe ending the test process.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    auto next = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < samples.size(); at += pieceSamples) {
      // Deadlines are absolute, so time spent writing does not add up to drift.
      std::this_thread::sleep_until(next);
      next += interval;
      const auto* data = reinterpret_cast<const char*>(samples.data() + at);
      // The last piece may be short: 1000 samples in pieces of 320 end with 40 samples, or 80
      // bytes.
      std::size_t left = std::min(pieceSamples, samples.size() - at) * sizeof(std::int16_t);
      while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n <= 0) return;  // the source went away
        data += n;
        left -= static_cast<std::size_t>(n);
      }
    }
  });
}

void PipeSource::writeNow(const std::int16_t* samples, std::size_t count) {
  // Joining first keeps the order: earlier background writes are in the pipe before these samples.
  for (auto& writer : writers_) writer.join();
  writers_.clear();
  const auto* data = reinterpret_cast<const char*>(samples);
  std::size_t left = count * sizeof(std::int16_t);
  while (fd_ >= 0 && left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n <= 0) return;  // the source went away
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void PipeSource::unload() {
  // The module goes first: a writer blocked on a full pipe wakes when the reading end closes, so
  // joining before that could hang.
  if (moduleIndex_ >= 0) pactl({QStringLiteral("unload-module"), QString::number(moduleIndex_)});
  moduleIndex_ = -1;
  if (fd_ >= 0) {
    for (auto& writer : writers_) writer.join();
    writers_.clear();
    ::close(fd_);
    fd_ = -1;
  }
}

std::vector<std::int16_t> sineFrames(int rate, double seconds, double frequency, const std::vector<double>& amplitudes) {
  const auto frames = static_cast<std::size_t>(rate * seconds);
  std::vector<std::int16_t> samples(frames * amplitudes.size());
  for (std::size_t f = 0; f < frames; ++f) {
    const double s = std::sin(2 * M_PI * frequency * static_cast<double>(f) / rate);
    for (std::size_t c = 0; c < amplitudes.size(); ++c) {
      // Scaling by 32767 keeps amplitudes up to 1.0 within 16 bits.
      samples[f * amplitudes.size() + c] = static_cast<std::int16_t>(std::lround(s * amplitudes[c] * 32767.0));
    }
  }
  return samples;
}

int recordStreamsFrom(const QString& sourceName) {
  const auto sources = pactl({QStringLiteral("list"), QStringLiteral("sources"), QStringLiteral("short")});
  const auto outputs = pactl({QStringLiteral("list"), QStringLiteral("source-outputs"), QStringLiteral("short")});
  // -1 means pactl failed, while 0 means no such source or no streams.
  if (!sources || !outputs) return -1;
  QString index;
  for (const auto& line : sources->split('\n', Qt::SkipEmptyParts)) {
    const auto fields = line.split('\t');
    if (fields.size() > 1 && fields[1] == sourceName) index = fields[0];
  }
  if (index.isEmpty()) return 0;
  int count = 0;
  for (const auto& line : outputs->split('\n', Qt::SkipEmptyParts)) {
    const auto fields = line.split('\t');
    // A source output names its source by index, not by name, hence the lookup above.
    if (fields.size() > 1 && fields[1] == index) ++count;
  }
  return count;
}

}  // namespace quorvel::test
