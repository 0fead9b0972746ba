/*
 * Decides whether one more helper may start by weighing the available memory against the helpers
 * admitted lately, and judges after a helper's death whether memory was the cause. Both answers
 * rest on replaceable probes, whose defaults read the kernel's memory files.
 */
#include "Channels/HelperMemoryAdmission.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace quorvel {
namespace {

QString megabytes(std::uint64_t bytes) { return QString::number(bytes / (1024 * 1024)); }

}  // namespace

std::optional<QString> HelperMemoryAdmission::admit(Clock::time_point now) {
  // Probed before the lock is taken, so slow file reads do not hold up other callers.
  const auto available = options_.available ? options_.available() : std::nullopt;
  std::lock_guard lock(mutex_);
  while (!admitted_.empty() && now - admitted_.front() >= options_.settle) admitted_.pop_front();
  if (available) {
    // With the defaults and 600 MB available, two recent helpers leave 400 MB, enough for the 356
    // MB needed; three leave 300 MB and the start is refused.
    const std::uint64_t pending = options_.perHelper * admitted_.size();
    const std::uint64_t free = *available > pending ? *available - pending : 0;
    if (free < options_.perHelper + options_.keepFree) {
      return QStringLiteral("Not enough memory to start this channel's speech helper: it needs about %1 MB beside "
                            "the %2 MB kept for other programs, and %3 MB are free. It starts when memory is free; "
                            "closing other programs or removing channels frees some.")
          .arg(megabytes(options_.perHelper), megabytes(options_.keepFree), megabytes(free));
    }
  }
  // Reached with an unknown figure too; a refusal records nothing.
  admitted_.push_back(now);
  return std::nullopt;
}

HelperMemoryAdmission::Mark HelperMemoryAdmission::mark() const {
  return Mark{options_.oomKills ? options_.oomKills() : std::nullopt};
}

bool HelperMemoryAdmission::killedForMemory(const Mark& since) const {
  const auto kills = options_.oomKills ? options_.oomKills() : std::nullopt;
  // A rise counts only when both readings are known; otherwise the present shortage decides, and
  // an unknown figure means false.
  if (kills && since.oomKills && *kills > *since.oomKills) return true;
  const auto available = options_.available ? options_.available() : std::nullopt;
  return available && *available < options_.perHelper + options_.keepFree;
}

std::optional<std::uint64_t> HelperMemoryAdmission::processAvailable() {
  auto available = systemAvailable();
  // With one figure unknown the other stands alone.
  if (const auto group = CgroupMemory().read(); group && group->available) {
    available = std::min(available.value_or(*group->available), *group->available);
  }
  return available;
}

std::optional<std::uint64_t> HelperMemoryAdmission::systemAvailable() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    std::istringstream fields(line);
    std::string key;
    std::uint64_t kilobytes = 0;
    if (fields >> key >> kilobytes && key == "MemAvailable:") return kilobytes * 1024;
  }
  return std::nullopt;
}

}  // namespace quorvel
