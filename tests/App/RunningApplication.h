#pragma once

#include "AudioUtility/PulseFixture.h"
#include "Data/AudioDeviceWatching.h"
#include "Data/DataController.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// The built application.
inline const QString kApplication = QStringLiteral(QUORVEL_BIN_DIR "/Quorvel");

class StaticDevices : public AudioDeviceWatching {
 public:
  std::vector<AudioDeviceDescriptor> devices() const override { return {}; }
};

// A home of its own for one run of the application.
struct TemporaryHome {
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.filePath(name); }
  QString settingsPath() const { return path(QStringLiteral("config/Quorvel/Quorvel.conf")); }

  // The stored document the next run reads.
  std::optional<QByteArray> storedDocument() const;

  TemporaryHome();
  QProcessEnvironment environment(bool display = true) const;
};

// Stores what the next run of the application in `home` reads: `edit` changes a data
// controller over the home's settings, which is then saved.
void writeStoredSettings(const TemporaryHome& home, const std::function<void(DataController&)>& edit);

// Stores a configuration named `configurationName` whose one channel listens to the first
// input of `device` through the helper program.
void storeListeningChannel(const TemporaryHome& home, const AudioDeviceDescriptor& device, const CommunicationChannel& channel,
                           const QString& configurationName);

// Stores a configuration named "Waiting" whose channels, named `names`, each listen to an
// input of a device that is not there, named `identifier`.
void storeChannelsOnAnUnpluggedDevice(const TemporaryHome& home, const QStringList& names,
                                      const QString& identifier = QStringLiteral("quorvel_no_such_device"));
// The capture device of that name as the application sees it, or none yet (one finder per
// test process, made at first use, so after a test has chosen its sound server).
std::optional<AudioDeviceDescriptor> deviceNamed(const QString& name);
// Stores `count` channels on each source (without a language of their own), recognised by
// `engine`; the channels stored.
std::vector<CommunicationChannel> storeChannels(const TemporaryHome& home, const std::vector<const PipeSource*>& sources,
                                                const SpeechEngine& engine, int count = 1);

// The OSC server on, receiving over UDP only on `port`.
void enableUdpOsc(DataController& writer, std::uint16_t port);

// The built application, started offscreen in a home of its own, its output collected.
class RunningApp {
 public:
  // `launcher`: a program and its arguments that run the application (given last), such as
  // a namespace of its own; `arguments`: the application's own (files or links to open);
  // `program`: the application to run, the built one unless given.
  explicit RunningApp(const QProcessEnvironment& environment, const QStringList& launcher = {},
                      const QStringList& arguments = {}, const QString& program = kApplication);

  // Ends it with SIGKILL, as a crash, a power cut or a pulled plug would; true once it is gone.
  bool kill();
  // Output that arrived after the first `from` bytes.
  QByteArray outputSince(qsizetype from) const { return collected().mid(from); }
  qsizetype outputSize() const { return collected().size(); }

  // True once it has started and finished launching.
  bool launched();
  // Asks it to quit with SIGTERM; true when it ended normally with status 0.
  bool terminate();
  // Waits until it has ended, however; true once it has.
  bool waitForEnd(std::chrono::milliseconds bound);
  // How it ended: its exit status, or nothing when a signal ended it or it still runs.
  std::optional<int> exitStatus() const;
  qint64 pid() const { return process_.processId(); }
  std::string output() const { return collected().toStdString(); }
  // Where it is now, for a failure that looks like a hang: its state and every thread's stack.
  std::string whereItIs() const;
  bool said(const char* text) const { return collected().contains(text); }

 private:
  // What it wrote so far, read on demand.
  const QByteArray& collected() const;

  // Its output goes to a file, not a pipe a test must keep reading: a test that waits on
  // something else for minutes (another program, a future) would leave the program blocked
  // on a full pipe, holding its log's lock, and its main thread with it.
  QTemporaryDir outputFolder_;
  mutable QFile outputFile_;
  mutable QByteArray output_;
  QProcess process_;
};

// Stores settings that switch the local API on, on a free loopback port, with `edit`'s
// changes; the port.
std::uint16_t storeApiSettings(const TemporaryHome& home, const std::function<void(DataController&)>& edit = {});
// True once the local API answers on `port` (within a generous bound).
bool apiAnswers(std::uint16_t port);

// The audio device of a pipe source, once the audio system lists it.
std::optional<AudioDeviceDescriptor> deviceOf(const PipeSource& source);

// A program run to its end (at most two minutes), its output and error output together;
// exit code -1 when it crashed or overran.
struct ProgramRun {
  int exitCode = -1;
  QString output;
};
ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
// One of the scripts in tests/clients, which drive third-party clients (npm packages that
// scripts/install-test-clients.sh installs there), run with node; when they are not
// installed, exit code -1 and an output that says so.
ProgramRun runTestClient(const QString& script, const QStringList& arguments);

// One HTTP/1.1 exchange with the application's local API on loopback: the whole response,
// empty when nobody answered.
QByteArray exchange(std::uint16_t port, const QByteArray& request, std::chrono::milliseconds connectBound = std::chrono::seconds(1),
                    std::chrono::milliseconds readBound = std::chrono::seconds(2));
// One request that closes the connection after it, with a JSON body when one is given.
QByteArray apiRequest(std::uint16_t port, const QByteArray& method, const QByteArray& path, const QByteArray& body = {});
// The same, answered or not; its bounds only detect a hang, so a loaded machine's slow answer
// (a save of a thousand items under way) still counts.
QByteArray patientRequest(std::uint16_t port, const QByteArray& method, const QByteArray& path,
                          const QByteArray& body = {});

// Processes whose command line names `pid` as their parent program (the speech helpers).
QSet<qint64> helperPidsOf(qint64 pid);
// Sends `signal` to `helper` only while it is still a helper of `parent`: a process id is
// reused soon on a busy machine, and a stale one may name another test's program.
void signalHelper(qint64 parent, qint64 helper, int signal);
inline int helpersOf(qint64 pid) { return static_cast<int>(helperPidsOf(pid).size()); }

// The processes that capture from the source named `sourceName` (its record streams' owners).
QSet<qint64> captureProcessesOf(const QString& sourceName);
// Whether the process that recognises a channel of `application` captures `sourceName`: a
// helper of it on the helper engine, the application itself in process (not, say, a level
// meter's stream of the application beside a helper that is not there yet).
bool capturedByItsChannel(qint64 application, const QString& sourceName, bool helperEngine);

// One finished entry of the transcript echo file (QUORVEL_TRANSCRIPT_ECHO).
struct EchoedEntry {
  QUuid channel;
  QDateTime date;
  QString text;
};
std::vector<EchoedEntry> readEcho(const QString& path);

// The names of the channels of every saved configuration in the stored document; nothing
// when it does not decode.
std::optional<QStringList> storedChannelNames(const TemporaryHome& home);

}  // namespace quorvel::test
