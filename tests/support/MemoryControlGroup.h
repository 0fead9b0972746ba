#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::test {

// A memory control group of its own, made under this process's group and removed with this
// object (once the processes in it have ended). Not made where the machine allows none: then
// why() says why, for a test to skip with.
class MemoryControlGroup {
 public:
  MemoryControlGroup();
  ~MemoryControlGroup();
  MemoryControlGroup(const MemoryControlGroup&) = delete;
  MemoryControlGroup& operator=(const MemoryControlGroup&) = delete;

  bool made() const { return made_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return path_; }
  // The control file a process joins the group by writing its id into.
  std::filesystem::path processesFile() const { return path_ / "cgroup.procs"; }
  // The control file whose "oom_kill" line counts the processes the kernel killed in the group.
  std::filesystem::path eventsFile() const { return path_ / (v1_ ? "memory.oom_control" : "memory.events"); }

  // Memory (and swap) the group's processes may use together.
  bool setLimit(std::uint64_t bytes);
  // What its processes use now, and the most they have used.
  std::optional<std::uint64_t> usage() const;
  std::optional<std::uint64_t> peak() const;
  // How many of its processes the kernel has killed for lack of memory.
  std::optional<std::uint64_t> oomKills() const;

  static bool writeControlFile(const std::filesystem::path& file, const std::string& text);

 private:
  std::optional<std::uint64_t> read(const char* v1File, const char* v2File) const;

  std::filesystem::path path_;
  bool v1_ = false;
  bool made_ = false;
  std::string why_;
};

}  // namespace quorvel::test
