/*
 * Checks when the endpoint list asks the MIDI layer for devices and when it signals a change. The
 * list hands its fetch function a callback, which the tests call at once, later, or after the list
 * is gone. An interval of one hour keeps polling out of the tests that count questions.
 */
#include "UI/Automations/Messages/MIDIEndpointList.h"

#include "support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

// A MIDI layer whose answers the test delivers.
struct HeldFetch {
  using Done = std::function<void(std::vector<MIDIEndpoint>, std::vector<MIDIEndpoint>)>;
  // Answered questions stay in here too, so the index is the number of the question.
  std::vector<Done> pending;
  MIDIEndpointList::Fetch fetch() {
    // The function captures this, so the HeldFetch has to outlive its use by the list.
    return [this](Done done) { pending.push_back(std::move(done)); };
  }
};

const MIDIEndpoint kListKeys{11, QStringLiteral("Keys"), QStringLiteral("Keys")};
const MIDIEndpoint kListSynth{21, QStringLiteral("Synth"), QStringLiteral("Synth")};

TEST(MIDIEndpointList, AsksAtOnceAndSignalsOnlyChanges) {
  HeldFetch held;
  MIDIEndpointList list(held.fetch(), std::chrono::hours(1));
  QSignalSpy changed(&list, &MIDIEndpointList::endpointsChanged);
  ASSERT_EQ(held.pending.size(), 1u);
  list.refresh();  // one question at a time
  EXPECT_EQ(held.pending.size(), 1u);

  held.pending[0]({kListKeys}, {kListSynth});
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(list.endpoints(false), std::vector<MIDIEndpoint>{kListKeys});  // sources, for triggers
  EXPECT_EQ(list.endpoints(true), std::vector<MIDIEndpoint>{kListSynth});  // destinations, for actions

  list.refresh();
  ASSERT_EQ(held.pending.size(), 2u);
  held.pending[1]({kListKeys}, {kListSynth});
  EXPECT_EQ(changed.count(), 1);  // nothing changed
}

TEST(MIDIEndpointList, PollsForDevicesComingAndGoing) {
  int asked = 0;
  MIDIEndpointList list(
      [&](auto done) {
        // The first two answers are empty, so only repeated polling can bring in Keys.
        ++asked;
        done(asked >= 3 ? std::vector<MIDIEndpoint>{kListKeys} : std::vector<MIDIEndpoint>{}, {});
      },
      std::chrono::milliseconds(5));
  EXPECT_TRUE(test::waitUntil([&] { return !list.sources().empty(); }));
}

TEST(MIDIEndpointList, AnAnswerAfterTheListIsGoneIsDropped) {
  HeldFetch held;
  auto list = std::make_unique<MIDIEndpointList>(held.fetch(), std::chrono::hours(1));
  list.reset();
  // The check is that this call returns without touching the destroyed list.
  held.pending.at(0)({kListKeys}, {});
}

}  // namespace
}  // namespace quorvel
