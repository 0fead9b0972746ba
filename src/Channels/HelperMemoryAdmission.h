#pragma once

#include "Channels/CgroupMemory.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace quorvel {

// Lets a speech helper start only while the machine, and the control group the program runs
// in, have memory for it. Each helper takes about 100 MB once its model is loaded, so hundreds
// of helper channels would otherwise exhaust the machine or the group's limit. A helper
// admitted lately counts against what is free until its memory shows in the system's own
// figure. Any thread.
class HelperMemoryAdmission {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    // What one helper takes once it recognises.
    std::uint64_t perHelper = 100ull * 1024 * 1024;
    // What stays free for everything else.
    std::uint64_t keepFree = 256ull * 1024 * 1024;
    // How long an admitted helper counts before its memory is in the available figure.
    std::chrono::seconds settle{30};
    // Bytes available to new processes; none when unknown (then every start is admitted).
    std::function<std::optional<std::uint64_t>()> available = &HelperMemoryAdmission::processAvailable;
    // Processes the kernel killed for lack of memory so far; none when unknown.
    std::function<std::optional<std::uint64_t>()> oomKills = [] {
      const auto group = CgroupMemory().read();
      return group ? std::optional<std::uint64_t>(group->oomKills) : std::nullopt;
    };
  };

  // What was known of memory when a helper started, to judge its end by.
  struct Mark {
    std::optional<std::uint64_t> oomKills;
  };

  HelperMemoryAdmission() : HelperMemoryAdmission(Options{}) {}
  explicit HelperMemoryAdmission(Options options) : options_(std::move(options)) {}

  // None when a helper may start, and it is counted from `now`; otherwise why it may not,
  // for a person to read.
  std::optional<QString> admit(Clock::time_point now = Clock::now());

  Mark mark() const;
  // Whether a helper started at `since` that the kernel killed (SIGKILL) died for lack of
  // memory: the out-of-memory kill count rose, or memory is too short for a helper now.
  bool killedForMemory(const Mark& since) const;

  // "MemAvailable" of /proc/meminfo in bytes.
  static std::optional<std::uint64_t> systemAvailable();
  // The lesser of the machine's figure and what this process's control group still allows.
  static std::optional<std::uint64_t> processAvailable();

 private:
  const Options options_;
  std::mutex mutex_;
  std::deque<Clock::time_point> admitted_;
};

}  // namespace quorvel
