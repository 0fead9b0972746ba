#include "App/ShutdownSequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Named, not anonymous: the test files of this folder are compiled in batches.
namespace quorvel::test::shutdown_sequence {

using Step = ShutdownSequence::Step;

// The steps run in their fixed order whatever order they were filled in (the program fills
// some before the data controller exists and some after), the actions of one step in the
// order they were added, and everything once, even when an action quits again.
TEST(ShutdownSequence, RunsItsStepsInTheirOrderOnce) {
  ShutdownSequence sequence;
  std::vector<std::string> ran;
  const auto record = [&ran](std::string name) { return [&ran, name] { ran.push_back(name); }; };
  sequence.add(Step::stopRuntimes, record("runtimes"));
  sequence.add(Step::save, record("save"));
  sequence.add(Step::stopInputs, record("osc"));
  sequence.add(Step::destroyWindows, record("windows"));
  sequence.add(Step::cancelCalls, record("calls"));
  sequence.add(Step::stopChannels, record("model loads"));
  sequence.add(Step::stopInputs, record("api"));
  sequence.add(Step::stopChannels, [&] {
    ran.push_back("channels");
    sequence.run();
  });

  EXPECT_FALSE(sequence.hasRun());
  sequence.run();
  sequence.run();

  EXPECT_TRUE(sequence.hasRun());
  EXPECT_EQ(ran, (std::vector<std::string>{"osc", "api", "model loads", "channels", "calls", "save", "windows", "runtimes"}));
}

// Every step has a name of its own for the log.
TEST(ShutdownSequence, NamesEveryStep) {
  std::vector<std::string> names;
  for (std::size_t index = 0; index < ShutdownSequence::kStepCount; ++index) {
    const std::string name = ShutdownSequence::nameOf(static_cast<Step>(index));
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
    names.push_back(name);
  }
}

}  // namespace quorvel::test::shutdown_sequence
