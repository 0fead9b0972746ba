#include "Channels/HelperMemoryAdmission.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t MB = 1024 * 1024;

// Helpers admitted lately count against what is free until their memory shows in the
// system's figure; then the figure alone decides. Unknown memory admits.
TEST(HelperMemoryAdmission, AdmitsWhileTheFigureLessRecentHelpersLeavesRoom) {
  std::optional<std::uint64_t> available = 450 * MB;
  HelperMemoryAdmission admission({100 * MB, 200 * MB, 30s, [&] { return available; }});
  const auto start = HelperMemoryAdmission::Clock::now();

  EXPECT_FALSE(admission.admit(start));        // 450 free: 100 + 200 fit
  EXPECT_FALSE(admission.admit(start + 1s));   // 350 after the first
  const auto refused = admission.admit(start + 2s);  // 250 after two: no
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->toStdString(),
            "Not enough memory to start this channel's speech helper: it needs about 100 MB beside the 200 MB kept "
            "for other programs, and 250 MB are free. It starts when memory is free; closing other programs or "
            "removing channels frees some.");

  // Once they settled, their memory is in the figure.
  available = 250 * MB;
  EXPECT_TRUE(admission.admit(start + 29s).has_value());
  available = 300 * MB;
  EXPECT_FALSE(admission.admit(start + 31s));

  available = std::nullopt;
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(admission.admit(start + 32s));
}

// A helper the kernel killed died for lack of memory when the out-of-memory kill count rose
// since it started, or when memory is now too short for a helper; not otherwise.
TEST(HelperMemoryAdmission, JudgesAKilledHelperByTheKillCountAndWhatIsFree) {
  std::optional<std::uint64_t> available = 2048 * MB;
  std::optional<std::uint64_t> kills = 5;
  HelperMemoryAdmission::Options options{100 * MB, 200 * MB, 30s, [&] { return available; }};
  options.oomKills = [&] { return kills; };
  HelperMemoryAdmission admission(options);

  const auto mark = admission.mark();
  EXPECT_FALSE(admission.killedForMemory(mark));  // killed by someone, memory plentiful
  kills = 6;
  EXPECT_TRUE(admission.killedForMemory(mark));
  kills = std::nullopt;
  EXPECT_FALSE(admission.killedForMemory(mark));  // count unreadable: the free figure decides
  available = 250 * MB;
  EXPECT_TRUE(admission.killedForMemory(mark));
  available = std::nullopt;
  EXPECT_FALSE(admission.killedForMemory(mark));
}

// The figure admission uses is never above the machine's own.
TEST(HelperMemoryAdmission, ProcessFigureIsNoMoreThanTheMachines) {
  const auto machine = HelperMemoryAdmission::systemAvailable();
  const auto process = HelperMemoryAdmission::processAvailable();
  ASSERT_TRUE(machine && process);
  EXPECT_LE(*process, *machine + 64 * MB);  // both move between the two reads
}

TEST(HelperMemoryAdmission, ReadsTheSystemsAvailableMemory) {
  const auto available = HelperMemoryAdmission::systemAvailable();
  ASSERT_TRUE(available.has_value());
  EXPECT_GT(*available, 0u);
}

}  // namespace
