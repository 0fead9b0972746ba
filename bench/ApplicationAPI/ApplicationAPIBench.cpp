// Requests per second and CPU per request of the local API, measured in one run against a
// bare Boost.Beast server: the built application (API switched on in a home of its own) and
// the baseline, each driven by wrk at 1, 16 and 64 connections on loopback.
//
//   bench_applicationapi [seconds per run, default 2] [path, default /api/v1/status] [rounds, default 9]
//
// Each connection count runs `rounds` rounds, ours then the baseline, and the ratio is taken
// within each round and its median reported, so that a burst of other work on the machine
// weighs on both alike.
//
// Like with like: both servers answer on two loop threads with keep-alive, the baseline sends
// the very body our first answer had, and both run on the same two cores (the first two this
// process may use) while wrk runs on the others. Prints the load average before and after: on
// a busy machine the figures mean little.

#include "../support/APIBenchHome.h"
#include "../support/ProcessFigures.h"
#include "BareBeastServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using quorvel::bench::APIBenchHome;
using quorvel::bench::BareBeastServer;
using quorvel::bench::cpuSeconds;
using quorvel::bench::loadAverage;
using quorvel::bench::unusedPort;

namespace {

// Both servers run on the same number of loop threads.
constexpr int kServerThreads = 2;

struct Cores {
  std::vector<int> servers;
  std::vector<int> load;
};

// The first two cores this process may use serve; the rest drive the load.
Cores splitCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof(set), &set);
  std::vector<int> allowed;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &set)) allowed.push_back(core);
  }
  Cores cores;
  if (allowed.size() < 4) return cores;  // too few to split: everything shares them
  cores.servers.assign(allowed.begin(), allowed.begin() + kServerThreads);
  cores.load.assign(allowed.begin() + kServerThreads, allowed.end());
  return cores;
}

std::string coreList(const std::vector<int>& cores) {
  std::string out;
  for (const int core : cores) out += (out.empty() ? "" : ",") + std::to_string(core);
  return out.empty() ? "all allowed" : out;
}

// Runs a child process on `cores` only.
void pinChild(QProcess& process, const std::vector<int>& cores) {
  if (cores.empty()) return;
  process.setChildProcessModifier([cores] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int core : cores) CPU_SET(core, &set);
    sched_setaffinity(0, sizeof(set), &set);
  });
}

struct Run {
  double requestsPerSecond = 0;
  // CPU time per answered request, in microseconds.
  double cpuPerRequest = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One figure over all rounds: the median of ours, of the baseline's, and of the ratio within
// each round (ours and the baseline's back to back saw about the same machine), with the
// lowest and highest ratio of a round.
struct Compared {
  double ours = 0;
  double baseline = 0;
  double ratio = 0;
  double lowestRatio = 0;
  double highestRatio = 0;
};

Compared compare(const std::vector<std::pair<Run, Run>>& rounds, double Run::*figure) {
  std::vector<double> ours, baseline, ratios;
  for (const auto& [o, b] : rounds) {
    ours.push_back(o.*figure);
    baseline.push_back(b.*figure);
    ratios.push_back(b.*figure > 0 ? o.*figure / (b.*figure) : 0);
  }
  const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
  return {median(ours), median(baseline), median(ratios), *lowest, *highest};
}

double cpuOfThisProcess() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::optional<Run> drive(std::uint16_t port, const std::string& path, int connections, int seconds,
                         const std::vector<int>& cores, const std::function<double()>& cpu) {
  QProcess wrk;
  pinChild(wrk, cores);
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
  const double cpuSeconds = cpu() - before;
  const QString output = QString::fromUtf8(wrk.readAllStandardOutput());
  const auto rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(output);
  const auto total = QRegularExpression(QStringLiteral("(\\d+) requests in")).match(output);
  if (!rate.hasMatch() || !total.hasMatch()) {
    std::cerr << output.toStdString() << QString::fromUtf8(wrk.readAllStandardError()).toStdString();
    return std::nullopt;
  }
  if (output.contains(QStringLiteral("Non-2xx"))) std::cerr << "warning: non-2xx answers\n" << output.toStdString();
  run.requestsPerSecond = rate.captured(1).toDouble();
  const double requests = total.captured(1).toDouble();
  run.cpuPerRequest = requests > 0 ? cpuSeconds / requests * 1e6 : 0;
  return run;
}

// The body of a 200 answer to GET `path`, if there is one.
std::optional<std::string> answer(std::uint16_t port, const std::string& path) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(500)) return std::nullopt;
  socket.write(QByteArray::fromStdString("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  QByteArray response;
  while (socket.waitForReadyRead(1000)) response += socket.readAll();
  const auto headersEnd = response.indexOf("\r\n\r\n");
  if (!response.startsWith("HTTP/1.1 200") || headersEnd < 0) return std::nullopt;
  return response.mid(headersEnd + 4).toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  const std::string path = argc > 2 ? argv[2] : "/api/v1/status";
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;

  // The application, in a home of its own with the API on.
  const std::uint16_t port = unusedPort();
  const APIBenchHome home(port);
  const Cores cores = splitCores();
  QProcess quorvel;
  pinChild(quorvel, cores.servers);
  quorvel.setProcessEnvironment(home.environment());
  quorvel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quorvel.setStandardOutputFile(QProcess::nullDevice());
  quorvel.start(QStringLiteral(QUORVEL_BIN_DIR "/Quorvel"), {});
  if (!quorvel.waitForStarted(10000)) {
    std::cerr << "cannot start " QUORVEL_BIN_DIR "/Quorvel\n";
    return 1;
  }
  std::optional<std::string> body;
  for (int i = 0; i < 60 && !body; ++i) {
    body = answer(port, path);
    if (!body) QThread::msleep(500);
  }
  if (!body) {
    std::cerr << "the application's API did not answer on port " << port << "\n";
    quorvel.kill();
    return 1;
  }
  const qint64 pid = quorvel.processId();

  BareBeastServer baseline(*body, kServerThreads, cores.servers);
  std::cout << "load average before: " << loadAverage() << "\n";
  std::cout << "GET " << path << ", " << rounds << " rounds of " << seconds
            << " s per server, ours then the baseline, wrk on loopback, keep-alive\n"
            << "servers (" << kServerThreads << " loop threads each) on cores " << coreList(cores.servers)
            << ", wrk on cores " << coreList(cores.load) << ", answer body " << body->size() << " bytes on both\n"
            << "req/s: requests per second wrk counted; CPU/req: user+system CPU time of the server's whole\n"
            << "process during the run divided by the requests answered; figures are medians over the rounds;\n"
            << "ratio: ours / beast within a round, median (lowest-highest) over the rounds (the goal: req/s\n"
            << ">= 0.8, CPU/req <= 1.5)\n";
  std::printf("%-5s %11s %11s %17s %12s %12s %17s\n", "conns", "ours req/s", "beast req/s", "ratio (low-high)",
              "ours CPU/req", "beast CPU/req", "ratio (low-high)");
  for (const int connections : {1, 16, 64}) {
    // A short warm-up of both, not counted.
    drive(port, path, connections, 1, cores.load, [] { return 0.0; });
    drive(baseline.port(), "/", connections, 1, cores.load, [] { return 0.0; });
    std::vector<std::pair<Run, Run>> pairs;
    for (int round = 0; round < rounds; ++round) {
      const auto ours = drive(port, path, connections, seconds, cores.load, [pid] { return cpuSeconds(pid).value_or(0.0); });
      const auto bare = drive(baseline.port(), "/", connections, seconds, cores.load, cpuOfThisProcess);
      if (ours && bare) pairs.emplace_back(*ours, *bare);
    }
    if (pairs.empty()) {
      std::cerr << "wrk failed at " << connections << " connections\n";
      continue;
    }
    const Compared rate = compare(pairs, &Run::requestsPerSecond);
    const Compared cpu = compare(pairs, &Run::cpuPerRequest);
    std::printf("%-5d %11.0f %11.0f %5.2f (%4.2f-%4.2f) %9.1f us %9.1f us %5.2f (%4.2f-%4.2f)\n", connections,
                rate.ours, rate.baseline, rate.ratio, rate.lowestRatio, rate.highestRatio, cpu.ours, cpu.baseline,
                cpu.ratio, cpu.lowestRatio, cpu.highestRatio);
  }
  std::cout << "load average after: " << loadAverage() << std::endl;

  quorvel.terminate();
  if (!quorvel.waitForFinished(10000)) quorvel.kill();
  return 0;
}
