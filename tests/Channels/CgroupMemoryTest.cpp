/*
 * Checks how much memory the process's control group still allows and how many out-of-memory kills
 * it has counted. The parameterised test writes made-up proc and sys trees into a temporary
 * directory and points the reader at it, which covers both cgroup versions without special rights.
 * The last test uses a real group and lets the kernel kill a process in it. That one depends on
 * the machine and is skipped where no group can be made.
 */
#include "Channels/CgroupMemory.h"
#include "support/MemoryControlGroup.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

using namespace quorvel;
using quorvel::test::MemoryControlGroup;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMB = 1024 * 1024;
// Version 1 has no word for "no limit" and shows the largest signed 64-bit value rounded down to a
// 4096-byte page, that is 2^63 - 4096. It must be read as unlimited and not as a huge amount of
// free memory.
const std::string kV1NoLimit = "9223372036854771712";

// An empty expected value means that no group could be determined. A reading whose available part
// is empty means that the group was found but has no limit.
struct CgroupLayout {
  const char* name;
  std::string membership;  // proc/self/cgroup
  std::map<std::string, std::string> files;  // under sys/fs/cgroup
  std::optional<CgroupMemory::Reading> expected;
};

std::string megabytesText(std::uint64_t megabytes) { return std::to_string(megabytes * kMB); }

class CgroupMemoryFixtures : public testing::TestWithParam<CgroupLayout> {};

TEST_P(CgroupMemoryFixtures, ReadsTheTightestLimitLessUsage) {
  const auto& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path root = dir.path().toStdString();
  // With an empty membership the file is not created at all, which keeps a missing file apart from
  // an unreadable one.
  if (!c.membership.empty()) {
    fs::create_directories(root / "proc/self");
    std::ofstream(root / "proc/self/cgroup") << c.membership;
  }
  for (const auto& [path, content] : c.files) {
    const auto file = root / "sys/fs/cgroup" / path;
    fs::create_directories(file.parent_path());
    // The stream is a temporary and closes at the end of the statement, so the content is on disk
    // before the reader opens the file.
    std::ofstream(file) << content;
  }
  EXPECT_EQ(CgroupMemory(root).read(), c.expected);
}

// The available amount is the smallest of limit less usage along the path. In V2AncestorLimits the
// group itself is unlimited, but its parent leaves 1024 - 900 = 124 MB. Usage above the limit, 120
// of 100 MB, gives 0 instead of wrapping around. The kill count comes from "oom_kill" and not from
// "oom": V2Limited has 4 and 3, and 3 is expected. A path leading out of the namespace falls back
// to the mount itself, 256 - 56 = 200 MB.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CgroupMemoryFixtures,
    testing::Values(
        CgroupLayout{"V2Limited", "0::/app.slice/q.scope\n",
             {{"app.slice/q.scope/memory.max", megabytesText(1500) + "\n"},
              {"app.slice/q.scope/memory.current", megabytesText(1000) + "\n"},
              {"app.slice/q.scope/memory.events", "low 0\nhigh 0\nmax 12\noom 4\noom_kill 3\n"}},
             CgroupMemory::Reading{500 * kMB, 3}},
        CgroupLayout{"V2HighBelowMax", "0::/q\n",
             {{"q/memory.max", "max\n"}, {"q/memory.high", megabytesText(800)}, {"q/memory.current", megabytesText(300)}},
             CgroupMemory::Reading{500 * kMB, 0}},
        CgroupLayout{"V2AncestorLimits", "0::/app.slice/q.scope\n",
             {{"app.slice/q.scope/memory.max", "max\n"},
              {"app.slice/q.scope/memory.current", megabytesText(100)},
              {"app.slice/memory.max", megabytesText(1024)},
              {"app.slice/memory.current", megabytesText(900)}},
             CgroupMemory::Reading{124 * kMB, 0}},
        CgroupLayout{"V2Unlimited", "0::/q\n",
             {{"q/memory.max", "max\n"}, {"q/memory.high", "max\n"}, {"q/memory.current", megabytesText(300)},
              {"q/memory.events", "oom_kill 1\n"}},
             CgroupMemory::Reading{std::nullopt, 1}},
        CgroupLayout{"V2OverLimit", "0::/q\n", {{"q/memory.max", megabytesText(100)}, {"q/memory.current", megabytesText(120)}},
             CgroupMemory::Reading{0, 0}},
        CgroupLayout{"V2NamespacedGroupIsTheMount", "0::/../elsewhere\n",
             {{"memory.max", megabytesText(256)}, {"memory.current", megabytesText(56)}}, CgroupMemory::Reading{200 * kMB, 0}},
        CgroupLayout{"V2MissingFiles", "0::/q\n", {{"q/cgroup.procs", ""}}, CgroupMemory::Reading{std::nullopt, 0}},
        CgroupLayout{"V1HybridPrefersTheMemoryHierarchy",
             "5:devices:/\n4:cpu,memory:/docker/abc\n0::/\n",
             {{"memory/docker/abc/memory.limit_in_bytes", megabytesText(1024)},
              {"memory/docker/abc/memory.usage_in_bytes", megabytesText(600)},
              {"memory/docker/abc/memory.oom_control", "oom_kill_disable 0\nunder_oom 0\noom_kill 2\n"},
              {"memory/memory.limit_in_bytes", kV1NoLimit},
              {"memory/memory.usage_in_bytes", megabytesText(5000)}},
             CgroupMemory::Reading{424 * kMB, 2}},
        CgroupLayout{"V1NoLimit", "4:memory:/\n",
             {{"memory/memory.limit_in_bytes", kV1NoLimit}, {"memory/memory.usage_in_bytes", megabytesText(5000)}},
             CgroupMemory::Reading{std::nullopt, 0}},
        CgroupLayout{"NoMembershipFile", "", {{"memory.max", megabytesText(100)}}, std::nullopt},
        CgroupLayout{"GarbledMembership", "nonsense\n\n", {{"memory.max", megabytesText(100)}}, std::nullopt}),
    [](const testing::TestParamInfo<CgroupLayout>& info) { return std::string(info.param.name); });

// In a real group with a limit, the reading shows the limit, and a process the kernel kills
// for passing it raises the count the channels judge a helper's end by.
TEST(CgroupMemory, ReadsARealLimitedGroupAndCountsItsOutOfMemoryKills) {
  MemoryControlGroup group;
  if (!group.made()) GTEST_SKIP() << group.why();
  ASSERT_TRUE(group.setLimit(64 * kMB));

  // The child joins the group, reads it, lets a grandchild overrun it and reads it again.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on each path, so it does not run the test framework's or the
  // group's cleanup a second time.
  if (child == 0) {
    ::close(pipeEnds[0]);
    // The child joins before it forks, so the grandchild inherits the group, while the test
    // process stays outside the limit.
    if (!MemoryControlGroup::writeControlFile(group.processesFile(), std::to_string(::getpid()))) ::_exit(10);
    const auto before = CgroupMemory().read();
    const pid_t hog = ::fork();
    if (hog == 0) {
      // The loop asks for 64 times 16 MB, 1 GB in all, against a limit of 64 MB. Mapping alone
      // costs nothing; memory is charged when memset touches the pages.
      for (int i = 0; i < 64; ++i) {
        void* block = ::mmap(nullptr, 16 * kMB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block != MAP_FAILED) std::memset(block, 1, 16 * kMB);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(hog, &status, 0);
    // This reading comes after waitpid, when the kill has already happened and can be in the
    // count.
    const auto after = CgroupMemory().read();
    // The order is fixed, because the parent reads the figures by index: memory available before,
    // kills before, kills after, and the signal that ended the grandchild.
    const std::uint64_t figures[] = {before && before->available ? *before->available : 0,
                                     before ? before->oomKills : 0, after ? after->oomKills : 0,
                                     WIFSIGNALED(status) ? static_cast<std::uint64_t>(WTERMSIG(status)) : 0};
    if (::write(pipeEnds[1], figures, sizeof figures) != sizeof figures) ::_exit(11);
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::uint64_t figures[4] = {};
  // The parent has closed its own writing end, so if the child dies early this read returns 0
  // instead of waiting forever.
  const auto got = ::read(pipeEnds[0], figures, sizeof figures);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof figures)) << "child status " << status;

  EXPECT_GT(figures[0], 0u);
  EXPECT_LE(figures[0], 64 * kMB);
  EXPECT_EQ(figures[3], static_cast<std::uint64_t>(SIGKILL));
  EXPECT_GT(figures[2], figures[1]);
}

}  // namespace
