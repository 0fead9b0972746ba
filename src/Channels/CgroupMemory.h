#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvel {

// The memory limit of the control group this process runs in (cgroup v2, or the v1 memory
// controller), which the machine-wide free figure does not show: inside a container or a
// limited service the kernel kills processes long before the machine runs short. Every
// ancestor group's limit counts too. Reads files only; any thread.
class CgroupMemory {
 public:
  struct Reading {
    // Bytes still usable before the tightest limit of the group or its ancestors; none
    // when no group sets one.
    std::optional<std::uint64_t> available;
    // Processes the kernel killed for lack of memory in the group and its ancestors, as
    // far as the files tell.
    std::uint64_t oomKills = 0;
    bool operator==(const Reading&) const = default;
  };

  // `root` holds "proc/self/cgroup" and "sys/fs/cgroup"; "/" on a running system, a
  // prepared folder in tests.
  explicit CgroupMemory(std::filesystem::path root = "/") : root_(std::move(root)) {}

  // None when the process is in no memory-controlled group that can be read.
  std::optional<Reading> read() const;

 private:
  std::filesystem::path root_;
};

}  // namespace quorvel
