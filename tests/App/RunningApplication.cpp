/*
 * Runs the built application from tests and inspects it from outside. A test prepares a temporary
 * home, writes settings into it through a real DataController, and starts the process with that
 * home's environment, so both sides meet at the same settings file. Settings have to be stored
 * before the process starts, and launched() comes before requests or signals. After that, the test
 * watches the program through its output file, HTTP over loopback, /proc, pactl and the stored
 * document. Waits are bounded, and failures mostly come back as false, an empty value or nullopt,
 * leaving the assertion to the test.
 */
#include "RunningApplication.h"

#include "AudioUtility/AudioInputFinder.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Data/DocumentStore.h"
#include "DocumentSchema/MessageCodec.h"
#include "Model/ConfigurationConversion.h"
#include "support/FreePort.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSettings>

#include <csignal>
#include <sys/stat.h>

namespace quorvel::test {

TemporaryHome::TemporaryHome() {
  // mkpath also creates missing parents, so "config/Quorvel" makes both levels. The run folder
  // becomes XDG_RUNTIME_DIR, which has to be accessible to its owner alone, hence the 0700 below.
  for (const char* sub : {"config/Quorvel", "data", "run"}) QDir().mkpath(path(QString::fromLatin1(sub)));
  ::chmod(path(QStringLiteral("run")).toLocal8Bit().constData(), 0700);
}

// Starts from the test's own environment, so PATH and the sound server's variables carry over,
// then replaces whatever would lead the program to the user's desktop or files. With `display`
// false the three display variables stay unset, so the program finds neither a display server nor
// a chosen Qt platform.
QProcessEnvironment TemporaryHome::environment(bool display) const {
  auto env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  if (display) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), dir.path());
  // Has to agree with settingsPath(), which lies under this config folder: that is where
  // writeStoredSettings writes and storedDocument reads.
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
  // Tests follow the program by its debug lines too (a sidebar row's state, the stalled-audio
  // watch), which reach its output only when asked for.
  env.insert(QStringLiteral("QUORVEL_LOG_DEBUG"), QStringLiteral("1"));
  return env;
}

// `edit` runs synchronously on a controller that lives only for this call, so it must not keep the
// reference. Saving comes after `edit` returns.
void writeStoredSettings(const TemporaryHome& home, const std::function<void(DataController&)>& edit) {
  DataControllerServices services;
  services.settings = std::make_shared<QSettings>(home.settingsPath(), QSettings::IniFormat);
  // An empty device list keeps the writer independent of the sound hardware on the machine running
  // the test.
  services.deviceWatch = std::make_unique<StaticDevices>();
  services.speechSynthesisFlag = [] { return false; };
  DataController writer(std::move(services));
  edit(writer);
  writer.save(true);
}

// `device` needs at least one input channel, because front() on an empty vector is undefined. The
// caller chooses the channel and its id, so it can look for that id later.
void storeListeningChannel(const TemporaryHome& home, const AudioDeviceDescriptor& device, const CommunicationChannel& channel,
                           const QString& configurationName) {
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(configurationName);
    configuration.add(channel);
    configuration.assignInput(device, device.inputChannels.front(), channel.id);
    writer.setSpeechEngine(SpeechEngine::apple());
    writer.setConfiguration(configuration);
  });
}

void storeChannelsOnAnUnpluggedDevice(const TemporaryHome& home, const QStringList& names, const QString& identifier) {
  writeStoredSettings(home, [&](DataController& writer) {
    AudioDeviceDescriptor device;
    device.identifier = identifier;
    device.name = QStringLiteral("Unplugged");
    // One input per name, numbered from 0: three names give inputs 0, 1 and 2, and the loop below
    // puts names[1] on inputChannels[1]. Both loops must run over the same count for that index to
    // stay in range.
    for (qsizetype i = 0; i < names.size(); ++i) device.inputChannels.emplace_back(int(i), std::nullopt, 0);
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Waiting"));
    for (qsizetype i = 0; i < names.size(); ++i) {
      CommunicationChannel channel(QUuid::createUuid());
      channel.name = names[i];
      configuration.add(channel);
      configuration.assignInput(device, device.inputChannels[std::size_t(i)], channel.id);
    }
    writer.setConfiguration(configuration);
  });
}

// Compares `name` with the device's identifier, not its display name. It looks once without
// waiting; deviceOf is the variant that polls.
std::optional<AudioDeviceDescriptor> deviceNamed(const QString& name) {
  static AudioInputFinder finder;
  for (const auto& device : finder.devices()) {
    if (device.identifier == name) return device;
  }
  return std::nullopt;
}

// A source whose device is not listed at this moment is skipped without an error, so the result
// can be shorter than sources times `count`. Two listed sources with a count of 3 give six
// channels; if one is missing, three. Callers that need them all should wait for the devices first
// and check the size.
std::vector<CommunicationChannel> storeChannels(const TemporaryHome& home, const std::vector<const PipeSource*>& sources,
                                                const SpeechEngine& engine, int count) {
  std::vector<CommunicationChannel> channels;
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Speech channels"));
    for (const auto* source : sources) {
      const auto device = deviceNamed(source->name());
      if (!device) continue;
      for (int i = 0; i < count; ++i) {
        CommunicationChannel channel(QUuid::createUuid());
        channel.name = QStringLiteral("%1 %2").arg(source->name()).arg(i + 1);
        configuration.add(channel);
        // All `count` channels of a source share the device's first input; only their ids and the
        // number in their names differ.
        configuration.assignInput(*device, device->inputChannels.front(), channel.id);
        channels.push_back(channel);
      }
    }
    writer.setSpeechEngine(engine);
    writer.setConfiguration(configuration);
  });
  return channels;
}

void enableUdpOsc(DataController& writer, std::uint16_t port) {
  OSCServerConfiguration osc;
  osc.isEnabled = true;
  osc.receivePort = port;
  osc.enableTCP = false;
  writer.setOscServerConfiguration(osc);
}

// Returns without waiting for the process; launched() does that. With a launcher, its first entry
// is the program started and the rest precede the application: launcher {L, x} and arguments {f}
// run "L x program f". The process id is then the launcher's, unless it replaces itself with the
// application.
RunningApp::RunningApp(const QProcessEnvironment& environment, const QStringList& launcher,
                       const QStringList& arguments, const QString& program) {
  process_.setProcessEnvironment(environment);
  // Merging must go with the output file below, so that error output lands in the same file in
  // order with standard output.
  process_.setProcessChannelMode(QProcess::MergedChannels);
  outputFile_.setFileName(outputFolder_.filePath(QStringLiteral("output.txt")));
  process_.setStandardOutputFile(outputFile_.fileName());
  if (launcher.isEmpty()) {
    process_.start(program, arguments);
  } else {
    process_.start(launcher.front(), launcher.mid(1) + QStringList{program} + arguments);
  }
}

bool RunningApp::kill() {
  // No id once it has ended: 0 would signal this test's whole process group.
  if (const auto pid = process_.processId(); pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
  return process_.waitForFinished(30000);
}

// The file stays open at its last position, so each call appends only what is new: after 500
// bytes, a call made when the file holds 620 reads 120 more. output_ only grows, which keeps an
// earlier outputSize() valid as the start for outputSince(). Until the file can be opened, the
// result is what was gathered so far.
const QByteArray& RunningApp::collected() const {
  if (!outputFile_.isOpen() && !outputFile_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return output_;
  output_ += outputFile_.readAll();
  return output_;
}

std::optional<QByteArray> TemporaryHome::storedDocument() const {
  return DocumentStore(std::make_shared<QSettings>(settingsPath(), QSettings::IniFormat)).storedBytes();
}

// The first wait covers the process started, which may be a launcher; the log line shows that the
// application itself came up. A failed start skips the second wait.
bool RunningApp::launched() {
  return process_.waitForStarted(10000) &&
         waitUntil([this] { return said("App did finish launching"); }, std::chrono::seconds(30));
}

bool RunningApp::terminate() {
  if (const auto pid = process_.processId(); pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
  if (!process_.waitForFinished(30000)) return false;
  // Reads the program's last output before the note below is added, so the note stands at the end.
  // The note exists only in output_, not in the file. After a crash, exitCode() holds the signal
  // number on Unix, so a segmentation fault on Linux reads "by signal 11".
  collected();
  const bool clean = process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
  if (!clean) {
    output_ += QByteArrayLiteral("\n[test] the application ended ") +
               (process_.exitStatus() == QProcess::CrashExit ? QByteArrayLiteral("by signal ")
                                                             : QByteArrayLiteral("with exit code ")) +
               QByteArray::number(process_.exitCode()) + '\n';
  }
  return clean;
}

// Sends no signal, so it suits a program expected to end by itself.
bool RunningApp::waitForEnd(std::chrono::milliseconds bound) {
  return process_.waitForFinished(static_cast<int>(bound.count()));
}

// QProcess notices an end only in a wait call or the event loop, so call waitForEnd() or another
// wait first; otherwise a finished program can still count as running.
std::optional<int> RunningApp::exitStatus() const {
  if (process_.state() != QProcess::NotRunning || process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return process_.exitCode();
}

std::uint16_t storeApiSettings(const TemporaryHome& home, const std::function<void(DataController&)>& edit) {
  const auto port = freePort<QTcpServer>();
  writeStoredSettings(home, [&](DataController& writer) {
    // The caller's changes go first so that they cannot override the port or the switch set after
    // them. The test guards the default empty function, which would throw when called.
    if (edit) edit(writer);
    writer.setApiPort(port);
    writer.setApiEnabled(true);
  });
  return port;
}

// Any response counts, whatever its status, since only an empty one means nobody answered.
bool apiAnswers(std::uint16_t port) {
  return waitUntil([&] { return !apiRequest(port, "GET", "/api/v1/status").isEmpty(); }, std::chrono::seconds(30));
}

std::optional<AudioDeviceDescriptor> deviceOf(const PipeSource& source) {
  // A new finder for each call, unlike the shared one in deviceNamed. The outcome of the wait is
  // ignored because `found` carries it: still empty after ten seconds means not listed.
  AudioInputFinder finder;
  std::optional<AudioDeviceDescriptor> found;
  waitUntil(
      [&] {
        for (const auto& d : finder.devices()) {
          if (d.identifier == source.name()) found = d;
        }
        return found.has_value();
      },
      std::chrono::seconds(10));
  return found;
}

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // Also false when the program could not be started, so a missing program gives the same -1 and
  // empty output as one that overran. The second wait lets the killed process be reaped before
  // `process` is destroyed.
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

ProgramRun runTestClient(const QString& script, const QStringList& arguments) {
  const QString clients = QStringLiteral(QUORVEL_SOURCE_DIR "/tests/clients");
  // npm writes this file into node_modules when it installs, so it tells a completed install from
  // a bare folder. The hint travels as output, where a test that prints the output on failure
  // shows it.
  if (!QFile::exists(clients + QStringLiteral("/node_modules/.package-lock.json"))) {
    return {-1, QStringLiteral("the test clients are not installed in tests/clients: run scripts/install-test-clients.sh "
                               "(make test does)")};
  }
  return runProgram(QStringLiteral("node"), QStringList{clients + QLatin1Char('/') + script} + arguments);
}

std::string RunningApp::whereItIs() const {
  const qint64 pid = process_.processId();
  if (pid <= 0) return "not running";
  QString report;
  // The state is read before gdb attaches, because attaching stops the process and would show up
  // as its state. If gdb cannot run, the report still holds this line.
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (status.open(QIODevice::ReadOnly)) {
    for (const auto& line : status.readAll().split('\n')) {
      if (line.startsWith("State:")) report += QString::fromUtf8(line) + QLatin1Char('\n');
    }
  }
  const auto stacks = runProgram(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                                                         QStringLiteral("-ex"), QStringLiteral("thread apply all bt 30")});
  report += stacks.output;
  return report.toStdString();
}

void signalHelper(qint64 parent, qint64 helper, int signal) {
  // Zero or a negative id would make kill address a whole process group, so those are dropped
  // before the lookup.
  if (helper > 0 && helperPidsOf(parent).contains(helper)) ::kill(static_cast<pid_t>(helper), signal);
}

QSet<qint64> helperPidsOf(qint64 pid) {
  QSet<qint64> helpers;
  const QByteArray parent = QByteArray::number(pid);
  for (const auto& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
    if (!cmdline.open(QIODevice::ReadOnly)) continue;
    // The kernel separates arguments with NUL bytes, so "--parent" and the id are neighbouring
    // entries and compared whole: 123 does not match 1234. Entries without a readable cmdline,
    // including processes that end during the scan, are skipped.
    const auto arguments = cmdline.readAll().split('\0');
    const auto at = arguments.indexOf(QByteArrayLiteral("--parent"));
    if (at >= 0 && at + 1 < arguments.size() && arguments[at + 1] == parent) helpers.insert(entry.toLongLong());
  }
  return helpers;
}

// The processes that capture from the source named `sourceName`.
QSet<qint64> captureProcessesOf(const QString& sourceName) {
  QSet<qint64> processes;
  const auto sources = pactl({QStringLiteral("list"), QStringLiteral("sources"), QStringLiteral("short")});
  const auto outputs = pactl({QStringLiteral("list"), QStringLiteral("source-outputs")});
  // An empty result can thus mean that pactl failed, the source is unknown or nobody captures from
  // it.
  if (!sources || !outputs) return processes;
  QString index;
  // Short lines are tab-separated with the index first and the name second, so "3", "mic" sets the
  // index to "3". The streams listed below refer to their source by that index, not by name.
  for (const auto& line : sources->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const auto fields = line.split(QLatin1Char('\t'));
    if (fields.size() > 1 && fields[1] == sourceName) index = fields[0];
  }
  if (index.isEmpty()) return processes;
  // One block per record stream: its source's index, then its properties.
  for (const auto& block : outputs->split(QStringLiteral("Source Output #"), Qt::SkipEmptyParts)) {
    static const QRegularExpression sourceLine(QStringLiteral("\\n\\s*Source: (\\d+)\\n"));
    static const QRegularExpression processLine(QStringLiteral("application\\.process\\.id = \"(\\d+)\""));
    const auto source = sourceLine.match(block);
    const auto process = processLine.match(block);
    if (source.hasMatch() && process.hasMatch() && source.captured(1) == index) {
      processes.insert(process.captured(1).toLongLong());
    }
  }
  return processes;
}

bool capturedByItsChannel(qint64 application, const QString& sourceName, bool helperEngine) {
  const auto capturing = captureProcessesOf(sourceName);
  // One helper among the capturing processes is enough; streams of unrelated programs do not
  // matter.
  return helperEngine ? capturing.intersects(helperPidsOf(application)) : capturing.contains(application);
}

std::vector<EchoedEntry> readEcho(const QString& path) {
  std::vector<EchoedEntry> entries;
  QFile echo(path);
  if (!echo.open(QIODevice::ReadOnly | QIODevice::Text)) return entries;
  for (const auto& line : QString::fromUtf8(echo.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const auto fields = line.split(QLatin1Char('\t'));
    // A line holds channel id, date and text. Shorter lines are skipped, while an unreadable id or
    // date keeps the entry with a null id or an invalid date. Tabs inside the text split it
    // further, and joining from the third field on turns them into spaces.
    if (fields.size() < 3) continue;
    entries.push_back(EchoedEntry{UuidRawValue::fromText(fields[0]).value_or(QUuid()),
                                  QDateTime::fromString(fields[1], Qt::ISODateWithMs), fields.mid(2).join(' ')});
  }
  return entries;
}

QByteArray exchange(std::uint16_t port, const QByteArray& request, std::chrono::milliseconds connectBound,
                    std::chrono::milliseconds readBound) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(static_cast<int>(connectBound.count()))) return {};
  socket.write(request);
  QByteArray response;
  while (socket.waitForReadyRead(static_cast<int>(readBound.count()))) response += socket.readAll();
  return response;
}

namespace {

QByteArray requestText(const QByteArray& method, const QByteArray& path, const QByteArray& body) {
  // "Connection: close" lets exchange() finish as soon as the answer is complete instead of
  // waiting out its read bound.
  QByteArray request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!body.isEmpty()) {
    // size() counts bytes, as Content-Length requires: {"a":1} gives 7. Without a body neither
    // header is sent and the request ends at the blank line.
    request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  }
  return request + "\r\n" + body;
}

}  // namespace

QByteArray apiRequest(std::uint16_t port, const QByteArray& method, const QByteArray& path, const QByteArray& body) {
  return exchange(port, requestText(method, path, body));
}

QByteArray patientRequest(std::uint16_t port, const QByteArray& method, const QByteArray& path, const QByteArray& body) {
  return exchange(port, requestText(method, path, body), std::chrono::seconds(10), std::chrono::seconds(20));
}

std::optional<QStringList> storedChannelNames(const TemporaryHome& home) {
  const auto bytes = home.storedDocument();
  // Nothing stored yet counts as no channels, an empty list, which keeps nullopt for a document
  // that does not decode.
  if (!bytes) return QStringList();
  const auto document = MessageCodec::decodeBinary<QVDocument>(*bytes);
  if (!document) return std::nullopt;
  QStringList names;
  for (const auto& message : document->saved_configurations()) {
    const auto configuration = sessionConfiguration(message);
    for (const auto& item : configuration.channels()) {
      // Items that are not channels give null here and are passed over. Names keep their stored
      // order, and duplicates stay.
      if (const auto* channel = item.channel()) names.append(channel->name);
    }
  }
  return names;
}

}  // namespace quorvel::test
