// Requests per second and CPU per request of the local API, measured in one run against a
// bare Boost.Beast server: the built application (API switched on in a home of its own) and
// the baseline, each driven by wrk at 1, 16 and 64 connections on loopback.
//
//   bench_applicationapi [seconds per run, default 5] [path, default /api/v1/status]
//
// Prints the load average before and after: on a busy machine the figures mean little.

#include "BareBeastServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

using quorvel::bench::BareBeastServer;

namespace {

struct Run {
  double requestsPerSecond = 0;
  double requests = 0;
  double cpuSeconds = 0;
  double microsecondsPerRequest() const { return requests > 0 ? cpuSeconds / requests * 1e6 : 0; }
};

std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// User and system CPU of a process, in seconds.
double cpuOfProcess(qint64 pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(file, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double cpuOfThisProcess() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::optional<Run> drive(std::uint16_t port, const std::string& path, int connections, int seconds,
                         const std::function<double()>& cpu) {
  QProcess wrk;
  const int threads = connections == 1 ? 1 : 2;
  const double before = cpu();
  wrk.start(QStringLiteral("wrk"), {QStringLiteral("-t%1").arg(threads), QStringLiteral("-c%1").arg(connections),
                                    QStringLiteral("-d%1s").arg(seconds),
                                    QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromStdString(path))});
  if (!wrk.waitForFinished((seconds + 30) * 1000)) {
    wrk.kill();
    return std::nullopt;
  }
  Run run;
  run.cpuSeconds = cpu() - before;
  const QString output = QString::fromUtf8(wrk.readAllStandardOutput());
  const auto rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(output);
  const auto total = QRegularExpression(QStringLiteral("(\\d+) requests in")).match(output);
  if (!rate.hasMatch() || !total.hasMatch()) {
    std::cerr << output.toStdString() << QString::fromUtf8(wrk.readAllStandardError()).toStdString();
    return std::nullopt;
  }
  if (output.contains(QStringLiteral("Non-2xx"))) std::cerr << "warning: non-2xx answers\n" << output.toStdString();
  run.requestsPerSecond = rate.captured(1).toDouble();
  run.requests = total.captured(1).toDouble();
  return run;
}

std::uint16_t unusedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

bool answers(std::uint16_t port, const std::string& path) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(500)) return false;
  socket.write(QByteArray::fromStdString("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  QByteArray response;
  while (socket.waitForReadyRead(1000)) response += socket.readAll();
  return response.startsWith("HTTP/1.1 200");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string path = argc > 2 ? argv[2] : "/api/v1/status";

  // The application, in a home of its own with the API on.
  QTemporaryDir home;
  for (const char* sub : {"config/Quorvel", "data", "run"}) QDir().mkpath(home.filePath(QString::fromLatin1(sub)));
  QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const std::uint16_t port = unusedPort();
  {
    QSettings settings(home.filePath(QStringLiteral("config/Quorvel/Quorvel.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("applicationAPIEnabled"), true);
    settings.setValue(QStringLiteral("applicationAPIPort"), int(port));
  }
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
  QProcess quorvel;
  quorvel.setProcessEnvironment(env);
  quorvel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quorvel.setStandardOutputFile(QProcess::nullDevice());
  quorvel.start(QStringLiteral(QUORVEL_BIN_DIR "/Quorvel"), {});
  if (!quorvel.waitForStarted(10000)) {
    std::cerr << "cannot start " QUORVEL_BIN_DIR "/Quorvel\n";
    return 1;
  }
  bool up = false;
  for (int i = 0; i < 60 && !up; ++i) {
    up = answers(port, path);
    if (!up) QThread::msleep(500);
  }
  if (!up) {
    std::cerr << "the application's API did not answer on port " << port << "\n";
    quorvel.kill();
    return 1;
  }
  const qint64 pid = quorvel.processId();

  BareBeastServer baseline;
  std::cout << "load average before: " << loadAverage() << "\n";
  std::cout << "GET " << path << ", " << seconds << " s per run, wrk on loopback\n";
  std::printf("%-5s %12s %12s %8s %14s %14s %8s\n", "conns", "ours req/s", "beast req/s", "ratio", "ours CPU/req",
              "beast CPU/req", "ratio");
  for (const int connections : {1, 16, 64}) {
    // A short warm-up of both, not counted.
    drive(port, path, connections, 1, [] { return 0.0; });
    drive(baseline.port(), "/", connections, 1, [] { return 0.0; });
    const auto ours = drive(port, path, connections, seconds, [pid] { return cpuOfProcess(pid); });
    const auto bare = drive(baseline.port(), "/", connections, seconds, cpuOfThisProcess);
    if (!ours || !bare) {
      std::cerr << "wrk failed at " << connections << " connections\n";
      continue;
    }
    std::printf("%-5d %12.0f %12.0f %8.2f %11.1f us %11.1f us %8.2f\n", connections, ours->requestsPerSecond,
                bare->requestsPerSecond, ours->requestsPerSecond / bare->requestsPerSecond,
                ours->microsecondsPerRequest(), bare->microsecondsPerRequest(),
                ours->microsecondsPerRequest() / bare->microsecondsPerRequest());
  }
  std::cout << "load average after: " << loadAverage() << std::endl;

  quorvel.terminate();
  if (!quorvel.waitForFinished(10000)) quorvel.kill();
  return 0;
}
