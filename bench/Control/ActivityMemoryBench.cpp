// Heap the program keeps for each OSC message an outside sender writes, from real UDP packets on
// loopback through the OSC server, the OSC control service and the activity log: messages with
// one 60,000-character string against messages with a short one (the baseline), measured in the
// same run, and their ratio. The activity log keeps every entry of a round (fewer than its cap).
// Usage: bench_activity_memory [messages per round, default 2000]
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

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace quorvel;
namespace asio = boost::asio;

namespace {

std::size_t heapInUse() { return mallinfo2().uordblks; }

// Sends `total` copies of a message with `text` and returns the heap kept per message once all
// have been handled and the transient copies are gone.
double keptPerMessage(ActivityLog& log, std::uint16_t port, const QString& text, int total, const int& handled) {
  log.clear();
  malloc_trim(0);
  const std::size_t before = heapInUse();
  asio::io_context io;
  asio::ip::udp::socket socket(io, asio::ip::udp::v4());
  const asio::ip::udp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
  const QByteArray packet = *OSCCodec::encodeMessage(OSCMessage{QStringLiteral("/bench/text"), {OSCArgument::string(text)}});
  constexpr int kBurst = 50;
  const int start = handled;
  bench::sendInBursts(socket, server, packet, total, kBurst, handled);
  const int received = std::max(1, handled - start);
  const std::size_t after = heapInUse();
  return after > before ? double(after - before) / received : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int total = argc > 1 ? std::clamp(std::atoi(argv[1]), 100, ActivityLog::kMaxEntries) : 2000;
  ActorRuntime runtime{2};
  auto helper = OSCHelper::create(runtime);
  ActivityLog log;
  OSCControlService service(helper, &log, nullptr);
  int handled = 0;
  service.setTriggerHandler([&](const OSCHelper::ReceivedMessage&) { ++handled; });

  const std::uint16_t port = bench::startOscServerOnFreePort(*helper, 39100, 39200);
  if (!port) {
    std::fprintf(stderr, "no free UDP port for the OSC server\n");
    return 1;
  }

  const QString shortText = QStringLiteral("go");
  const QString longText(60'000, QLatin1Char('x'));
  keptPerMessage(log, port, shortText, total / 10, handled);  // warm-up
  // Rounds alternate, and the smallest figure of each counts: what the allocator keeps aside
  // only ever adds.
  constexpr int kRounds = 3;
  double baseline = 1e18, large = 1e18;
  for (int round = 0; round < kRounds; ++round) {
    baseline = std::min(baseline, keptPerMessage(log, port, shortText, total, handled));
    large = std::min(large, keptPerMessage(log, port, longText, total, handled));
  }
  std::printf("Heap kept per received OSC message (least of %d rounds of %d, UDP on loopback)\n", kRounds, total);
  std::printf("  a 2-character string (baseline):  %10.0f bytes\n", baseline);
  std::printf("  a 60,000-character string:        %10.0f bytes\n", large);
  // A kept summary is at most 300 characters; uncut, the string alone would be 120,000 bytes.
  std::printf("  ratio 60,000 / 2:                 %10.2f (target <= 25)\n", large / std::max(1.0, baseline));
  bool stopped = false;
  helper->shutdown([&] { stopped = true; });
  while (!stopped) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return 0;
}
