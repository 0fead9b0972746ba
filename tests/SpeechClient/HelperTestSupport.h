#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "support/AwaitSupport.h"
#include "Logging/Logging.h"
#include "NetworkUtility/PortUtility.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <QString>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace quorvel::test {

// Chooses the stand-in helper's behaviour for the processes started from now on.
struct FakeHelperMode {
  explicit FakeHelperMode(const char* mode) { ::setenv("QUORVEL_FAKE_HELPER", mode, 1); }
  ~FakeHelperMode() { ::unsetenv("QUORVEL_FAKE_HELPER"); }
};

// True once the process is gone and reaped: a zombie still answers signal 0.
inline bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Each test process takes ports from a range of its own, so tests run side by side do
// not pick the same free port before their helpers have bound it. A range is claimed
// with an advisory lock on a file named after it, held until the process ends (the
// kernel drops it even on a crash); the search starts at a slot chosen by process id
// and moves on past ranges other live test processes hold. A helper's port stays in
// TIME_WAIT for a minute after it ends, and channels never reuse a port within a
// process, so the ranges are wide enough for --gtest_repeat=20. All lie below the
// kernel's ephemeral ports and the application's own range.
inline PortUtility::PortRange portsOfThisProcess(std::uint16_t base, int count, int width) {
  const int first = static_cast<int>(::getpid() % count);
  for (int step = 0; step < count; ++step) {
    const int slot = (first + step) % count;
    const std::string path = "/tmp/quorvel-test-ports-" + std::to_string(base) + "-" + std::to_string(slot) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    // The descriptor stays open for the life of the process: it is the claim.
    const auto lower = static_cast<std::uint16_t>(base + slot * width);
    return {lower, static_cast<std::uint16_t>(lower + width - 1)};
  }
  const auto lower = static_cast<std::uint16_t>(base + first * width);
  return {lower, static_cast<std::uint16_t>(lower + width - 1)};
}
// Claimed once per process.
inline PortUtility::PortRange clientTestPorts() {  // 6000-9999
  static const auto range = portsOfThisProcess(6000, 40, 100);
  return range;
}
inline PortUtility::PortRange channelTestPorts() {  // 10000-24399
  static const auto range = portsOfThisProcess(10000, 24, 600);
  return range;
}

// Held long enough for the helper to bind it, then free for later tests (also across
// --gtest_repeat); a port a helper still serves on fails the probe.
inline std::uint16_t freePort() {
  using namespace std::chrono_literals;
  auto port = PortUtility::findAvailablePort(clientTestPorts(), PortTracker::Timeout{10s}, boost::asio::use_future).get();
  if (!port) ADD_FAILURE() << "no free port for a test helper";
  return port.value_or(0);
}

}  // namespace quorvel::test
