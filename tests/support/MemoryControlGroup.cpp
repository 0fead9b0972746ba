/*
 * Creates a child memory control group below the one this process runs in, limits it, and reads
 * its counters. The constructor finds the parent through /proc/self/cgroup, makes the directory,
 * and records which of the two cgroup versions it got; each later call picks its file names by
 * that record. When the group cannot be made, the reason is kept as text and nothing is thrown.
 */
#include "support/MemoryControlGroup.h"

#include <unistd.h>

#include <fstream>

namespace quorvel::test {

namespace fs = std::filesystem;

namespace {

// Where this process's memory group is, and whether a child group can be made there.
std::optional<fs::path> writableMemoryGroup(std::string& why) {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  std::optional<fs::path> v1;
  std::optional<fs::path> v2;
  while (std::getline(in, line)) {
    const auto last = line.rfind(':');
    if (last == std::string::npos) continue;
    // The listed path starts with a slash, and appending an absolute path would replace the mount
    // point, so the root is stripped first.
    const auto path = fs::path(line.substr(last + 1)).relative_path();
    if (line.find(":memory:") != std::string::npos || line.find(",memory") != std::string::npos ||
        line.find("memory,") != std::string::npos) {
      v1 = fs::path("/sys/fs/cgroup/memory") / path;
    } else if (line.starts_with("0::")) {
      v2 = fs::path("/sys/fs/cgroup") / path;
    }
  }
  auto group = v1 ? v1 : v2;
  if (!group || !fs::is_directory(*group)) {
    why = "this process's memory control group is not mounted under /sys/fs/cgroup";
    return std::nullopt;
  }
  // The root of the unified hierarchy has no memory.max of its own, so cgroup.subtree_control is
  // accepted in its place.
  if (!v1 && !fs::exists(*group / "memory.max") && !fs::exists(*group / "cgroup.subtree_control")) {
    why = "the unified hierarchy here has no memory controller";
    return std::nullopt;
  }
  if (::access(group->c_str(), W_OK) != 0) {
    why = "the memory control group " + group->string() + " is not writable (no delegated subtree)";
    return std::nullopt;
  }
  return group;
}

}  // namespace

MemoryControlGroup::MemoryControlGroup() {
  const auto parent = writableMemoryGroup(why_);
  if (!parent) return;
  path_ = *parent / ("quorvel-test-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::error_code ec;
  if (!fs::create_directory(path_, ec)) {
    why_ = "cannot make a child control group: " + ec.message();
    return;
  }
  // The kernel fills a new group with its control files, so the child itself shows which version
  // applies.
  v1_ = fs::exists(path_ / "memory.limit_in_bytes");
  made_ = true;
}

MemoryControlGroup::~MemoryControlGroup() {
  std::error_code ec;
  // Removal fails while processes remain in the group; the error code keeps the destructor from
  // throwing.
  if (made_) fs::remove(path_, ec);
}

bool MemoryControlGroup::writeControlFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file);
  out << text;
  // The kernel may reject a value only when it is written, so the flush must come before the
  // stream's state is tested.
  out.flush();
  return static_cast<bool>(out);
}

bool MemoryControlGroup::setLimit(std::uint64_t bytes) {
  const std::string text = std::to_string(bytes);
  if (v1_) {
    // The swap limit may not be below the memory limit: raised first, lowered after.
    const bool swap = fs::exists(path_ / "memory.memsw.limit_in_bytes");
    // Going from 200 MiB to 100 MiB, this write is refused and the third one succeeds; hence only
    // the memory limit's own result is returned.
    if (swap) writeControlFile(path_ / "memory.memsw.limit_in_bytes", text);
    const bool set = writeControlFile(path_ / "memory.limit_in_bytes", text);
    if (swap) writeControlFile(path_ / "memory.memsw.limit_in_bytes", text);
    return set;
  }
  writeControlFile(path_ / "memory.swap.max", "0");
  return writeControlFile(path_ / "memory.max", text);
}

std::optional<std::uint64_t> MemoryControlGroup::read(const char* v1File, const char* v2File) const {
  std::ifstream in(path_ / (v1_ ? v1File : v2File));
  std::uint64_t value = 0;
  // A missing file or a word such as "max" gives no value, rather than zero.
  if (!(in >> value)) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> MemoryControlGroup::usage() const {
  return read("memory.usage_in_bytes", "memory.current");
}

std::optional<std::uint64_t> MemoryControlGroup::peak() const {
  return read("memory.max_usage_in_bytes", "memory.peak");
}

std::optional<std::uint64_t> MemoryControlGroup::oomKills() const {
  std::ifstream in(eventsFile());
  std::string key;
  std::uint64_t value = 0;
  while (in >> key >> value) {
    // The whole key is compared, so "oom_kill_disable" does not match.
    if (key == "oom_kill") return value;
  }
  return std::nullopt;
}

}  // namespace quorvel::test
