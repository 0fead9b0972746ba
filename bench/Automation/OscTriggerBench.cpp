// Messages handled per second from real UDP packets on loopback through the OSC server, the
// OSC control service and the automation triggers, with no OSC automations and with 50 whose
// patterns do not match; prints both rates and their ratio. The log goes to stderr as in the
// application (send it to /dev/null to measure without a terminal).
// Usage: bench_osc_triggers [messages per round, default 20000]
#include "Automation/AutomationsManager.h"
#include "CommonHelpers/ActorRuntime.h"
#include "Control/ActivityLog.h"
#include "Control/OSCHelper.h"
#include "Control/OSCCodec.h"
#include "Control/OSCControlService.h"

#include "../support/OSCBenchLoopback.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace quorvel;
namespace asio = boost::asio;

namespace {

std::vector<Automation> nonMatching(int count) {
  // Patterns of the kinds people write: literals, wildcards, choices, captures, any depth.
  const QStringList shapes{QStringLiteral("/mixer/ch/%1/fader"), QStringLiteral("/cue/{go,stop}/%1"),
                           QStringLiteral("/scene/{n}/recall%1"), QStringLiteral("/light/[0-9]/%1/*"),
                           QStringLiteral("/show/%1/**")};
  std::vector<Automation> list;
  for (int i = 0; i < count; ++i) {
    Automation automation = Automation::makeNew();
    automation.name = QStringLiteral("OSC %1").arg(i);
    automation.trigger.value = OSCTrigger{shapes[i % shapes.size()].arg(i), {}};
    list.push_back(std::move(automation));
  }
  return list;
}

// Sends `total` packets in bursts, each after the previous one has been handled, and returns
// the messages handled per second.
double measure(AutomationsManager& manager, std::uint16_t port, const std::vector<Automation>& automations, int total,
               const int& handled) {
  manager.setAutomationList(automations);
  asio::io_context io;
  asio::ip::udp::socket socket(io, asio::ip::udp::v4());
  const asio::ip::udp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
  const QByteArray packet = *OSCCodec::encodeMessage(OSCMessage{QStringLiteral("/ping"), {}});
  constexpr int kBurst = 200;
  const int start = handled;
  QElapsedTimer timer;
  timer.start();
  bench::sendInBursts(socket, server, packet, total, kBurst, handled);
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  return double(handled - start) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int total = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 20000;
  ActorRuntime runtime{2};
  auto helper = OSCHelper::create(runtime);
  ActivityLog log;
  OSCControlService service(helper, &log, nullptr);
  AutomationsManager manager(AutomationsManager::Dependencies{});
  int handled = 0;
  service.setTriggerHandler([&](const OSCHelper::ReceivedMessage& received) {
    manager.handleOSCMessage(received);
    ++handled;
  });

  const std::uint16_t port = bench::startOscServerOnFreePort(*helper, 39000, 39100);
  if (!port) {
    std::fprintf(stderr, "no free UDP port for the OSC server\n");
    return 1;
  }

  // Rounds alternate between the two lists, so a busy moment of the machine hits both; the best
  // round of each counts.
  constexpr int kRounds = 5;
  const auto fifty = nonMatching(50);
  measure(manager, port, {}, total / 10, handled);  // warm-up
  double none = 0, withFifty = 0;
  for (int round = 0; round < kRounds; ++round) {
    none = std::max(none, measure(manager, port, {}, total, handled));
    withFifty = std::max(withFifty, measure(manager, port, fifty, total, handled));
  }
  std::printf("OSC messages handled per second (best of %d rounds of %d, UDP on loopback)\n", kRounds, total);
  std::printf("  no OSC automations:            %10.0f /s\n", none);
  std::printf("  50 non-matching automations:   %10.0f /s\n", withFifty);
  std::printf("  ratio 50 / none:               %10.2f (target >= 0.70)\n", withFifty / none);
  bool stopped = false;
  helper->shutdown([&] { stopped = true; });
  while (!stopped) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return 0;
}
