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
            "for other programs, and 250 MB are free. Close other programs or remove channels, then try again.");

  // Once they settled, their memory is in the figure.
  available = 250 * MB;
  EXPECT_TRUE(admission.admit(start + 29s).has_value());
  available = 300 * MB;
  EXPECT_FALSE(admission.admit(start + 31s));

  available = std::nullopt;
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(admission.admit(start + 32s));
}

TEST(HelperMemoryAdmission, ReadsTheSystemsAvailableMemory) {
  const auto available = HelperMemoryAdmission::systemAvailable();
  ASSERT_TRUE(available.has_value());
  EXPECT_GT(*available, 0u);
}

}  // namespace
