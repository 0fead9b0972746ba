#include "Channels/CgroupMemory.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace quorvel {
namespace fs = std::filesystem;

namespace {

// v1 writes a page-rounded 2^63 for "no limit".
constexpr std::uint64_t kNoLimitAbove = 1ull << 60;

std::optional<std::string> firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// A byte figure; none for "max", a v1 "no limit", a missing file or anything unreadable.
std::optional<std::uint64_t> bytes(const fs::path& file) {
  const auto line = firstLine(file);
  if (!line) return std::nullopt;
  std::istringstream in(*line);
  std::uint64_t value = 0;
  if (!(in >> value) || value >= kNoLimitAbove) return std::nullopt;
  return value;
}

std::uint64_t keyed(const fs::path& file, const std::string& wanted) {
  std::ifstream in(file);
  std::string key;
  std::uint64_t value = 0;
  while (in >> key >> value) {
    if (key == wanted) return value;
  }
  return 0;
}

struct Location {
  fs::path mount;     // the hierarchy's root folder
  fs::path relative;  // the group under it
  bool v1 = false;
};

// "/proc/self/cgroup" lines are "id:controllers:path"; the v1 memory hierarchy wins over v2
// on hybrid systems, because there the v2 tree carries no memory controller.
std::optional<Location> locate(const fs::path& root) {
  std::ifstream in(root / "proc/self/cgroup");
  std::string line;
  std::optional<Location> unified;
  while (std::getline(in, line)) {
    const auto first = line.find(':');
    const auto second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const auto controllers = line.substr(first + 1, second - first - 1);
    const fs::path relative = fs::path(line.substr(second + 1)).relative_path();
    std::istringstream names(controllers);
    std::string name;
    while (std::getline(names, name, ',')) {
      if (name == "memory") return Location{root / "sys/fs/cgroup/memory", relative, true};
    }
    if (controllers.empty() && line.starts_with("0:")) unified = Location{root / "sys/fs/cgroup", relative, false};
  }
  return unified;
}

}  // namespace

std::optional<CgroupMemory::Reading> CgroupMemory::read() const {
  const auto location = locate(root_);
  if (!location) return std::nullopt;
  fs::path group = location->mount / location->relative;
  // Inside a group namespace the listed path may not exist under the mount: the mount is the group.
  std::error_code ec;
  if (!fs::is_directory(group, ec)) group = location->mount;
  if (!fs::is_directory(group, ec)) return std::nullopt;

  Reading reading;
  const auto mount = location->mount.lexically_normal();
  for (fs::path at = group.lexically_normal();; at = at.parent_path()) {
    std::optional<std::uint64_t> limit;
    std::optional<std::uint64_t> usage;
    if (location->v1) {
      limit = bytes(at / "memory.limit_in_bytes");
      usage = bytes(at / "memory.usage_in_bytes");
      reading.oomKills += keyed(at / "memory.oom_control", "oom_kill");
    } else {
      limit = bytes(at / "memory.max");
      if (const auto high = bytes(at / "memory.high")) limit = std::min(limit.value_or(*high), *high);
      usage = bytes(at / "memory.current");
      // The count of a group includes those of the groups below it.
      if (at == group.lexically_normal()) reading.oomKills = keyed(at / "memory.events", "oom_kill");
    }
    if (limit) {
      const auto left = *limit > usage.value_or(0) ? *limit - usage.value_or(0) : 0;
      reading.available = std::min(reading.available.value_or(left), left);
    }
    if (at == mount || !at.has_relative_path() || at.parent_path() == at) break;
  }
  return reading;
}

}  // namespace quorvel
