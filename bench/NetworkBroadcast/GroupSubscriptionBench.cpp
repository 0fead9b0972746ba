// What a subscribed group of another machine costs the subscriber, driven as a person runs the
// built application: a stored configuration holding one member of a group that a publisher on
// loopback shares, the program launched offscreen in a home of its own. The publisher (in this
// process) announces N members; the program adds them and subscribes to each. Once as many
// streams as it keeps said they are connected and a few seconds passed, measured over the span:
// - the program's CPU time (its CPU clock) as a share of one core;
//   bound 2 % for a group of 100 members; baseline: the same program subscribed to nothing;
// - its resident memory (VmRSS), its open descriptors (/proc/<pid>/fd) and its threads
//   (/proc/<pid>/task), for 100 and 300 announced members, with the same baseline.
// Needs the release build's application (cmake --build build --target Quorvel).
//   bench_group_subscription [--span=S] [--settle=S] [--members=100,300]
#include "../support/BenchArguments.h"
#include "../support/BenchPreconditions.h"
#include "../support/ProcessFigures.h"
#include "../support/LoopbackPublisher.h"
#include "Model/PublisherCapacity.h"
#include "NetworkBroadcast/TranscriptBroadcastServer.h"
#include "RunningApplication.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::bench;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

constexpr double kIdleBound = 2.0;  // % of a core for a group of 100 members
const std::string kGroupID = "G";

// A publisher on loopback sharing one group of `members` channels (ids C0, C1, ...).
std::unique_ptr<LoopbackPublisher> groupPublisher(int members) {
  std::vector<TranscriptBroadcastServer::BroadcastChannel> channels;
  TranscriptBroadcastServer::BroadcastGroup group{kGroupID, "Hall", {}, "#336699", std::nullopt};
  for (int i = 0; i < members; ++i) {
    const std::string id = "C" + std::to_string(i);
    channels.push_back({id, "Seat " + std::to_string(i), "en_US", std::nullopt});
    group.channelIDs.push_back(id);
  }
  return std::make_unique<LoopbackPublisher>(std::move(channels), std::vector{group});
}

// Stores one network channel of the group, in a group of its own, as a subscription leaves it.
void storeSubscription(const TemporaryHome& home, int port) {
  writeStoredSettings(home, [&](DataController& writer) {
    SessionConfiguration configuration;
    configuration.setName(QStringLiteral("Subscribed"));
    CommunicationChannel member(QUuid::createUuid());
    member.name = QStringLiteral("Seat 0");
    NetworkChannelSource source(NetworkChannelSource::ManualConnection{QStringLiteral("127.0.0.1"), std::uint16_t(port)});
    source.machineID = QStringLiteral("BENCH");
    source.machineName = QStringLiteral("Bench");
    source.channelID = QStringLiteral("C0");
    source.channelName = QStringLiteral("Seat 0");
    source.groupID = QString::fromStdString(kGroupID);
    member.source = source;
    CommunicationGroup group(QUuid::createUuid());
    group.name = QStringLiteral("Hall");
    group.channels = {member.id};
    configuration.add(member);
    configuration.add(group);
    writer.setConfiguration(configuration);
  });
}

struct Figures {
  double cpu = -1;  // % of a core
  double rss = -1;  // MB
  int fds = -1;
  int threads = -1;
};

// `members` announced (0: the program subscribed to nothing).
Figures measure(int members, std::chrono::seconds span, std::chrono::seconds settle) {
  TemporaryHome home;
  std::unique_ptr<LoopbackPublisher> publisher;
  if (members > 0) {
    publisher = groupPublisher(members);
    if (publisher->port() <= 0) {
      std::printf("  the publisher did not start\n");
      return {};
    }
    storeSubscription(home, publisher->port());
  }
  RunningApp app(home.environment());
  if (!app.launched()) {
    std::printf("  %4d members: the application did not launch\n%s\n", members, app.output().c_str());
    return {};
  }
  // The publisher serves at most this many; the program keeps no more members than that.
  const int expected = std::min<int>(members, PublisherCapacity::kMaxSubscribers);
  const auto connected = [&] { return int(QByteArray::fromStdString(app.output()).count("Network stream connected for")); };
  if (members > 0 && !waitUntil([&] { return connected() >= expected; }, 300s)) {
    std::printf("  %4d members: only %d streams connected\n", members, connected());
    return {};
  }
  spinEventLoop(settle);  // start-up and the last connections settle
  Figures figures;
  const auto before = cpuSeconds(app.pid());
  QElapsedTimer measured;
  measured.start();
  spinEventLoop(span);
  const auto after = cpuSeconds(app.pid());
  const double wall = double(measured.nsecsElapsed()) / 1e9;
  figures.rss = residentMB(app.pid());
  figures.fds = openDescriptors(app.pid());
  figures.threads = threadCount(app.pid());
  app.terminate();
  if (before && after) figures.cpu = 100.0 * (*after - *before) / wall;
  std::printf("  %4d members announced, %3d connected: %6.2f %% of a core, %7.1f MB resident, %5d descriptors, "
              "%4d threads\n",
              members, members > 0 ? connected() : 0, figures.cpu, figures.rss, figures.fds, figures.threads);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  spdlog::set_level(spdlog::level::warn);  // the bench publisher's own log would bury the figures
  if (!quorvel::bench::programBuilt(kApplication)) return 0;
  std::chrono::seconds span{10};
  std::chrono::seconds settle{5};
  std::vector<int> counts{100, 300};
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromUtf8(argv[i]);
    readSeconds(arg, QStringLiteral("--span="), 1, span);
    readSeconds(arg, QStringLiteral("--settle="), 0, settle);
    readList(arg, QStringLiteral("--members="), counts);
  }
  quorvel::bench::printLoadAverage();
  std::printf("%s\n\nA subscribed group of another machine, idle (%lld s each):\n", qPrintable(kApplication),
              static_cast<long long>(span.count()));
  const Figures baseline = measure(0, span, settle);
  for (const int members : counts) {
    const Figures figures = measure(members, span, settle);
    if (members == 100) {
      std::printf("figure: %.2f %% of a core for a group of 100 members; bound %.1f %%; baseline (subscribed to "
                  "nothing) %.2f %%: %s\n",
                  figures.cpu, kIdleBound, baseline.cpu, figures.cpu >= 0 && figures.cpu <= kIdleBound ? "within" : "OVER");
    }
    std::printf("figure: %d members announced: %.1f MB resident, %d descriptors, %d threads; baseline %.1f MB, %d "
                "descriptors, %d threads\n",
                members, figures.rss, figures.fds, figures.threads, baseline.rss, baseline.fds, baseline.threads);
  }
  return 0;
}
