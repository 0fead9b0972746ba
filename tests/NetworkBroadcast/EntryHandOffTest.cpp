/*
 * Hands records from the test's thread to an EntryHandOff and collects what its callback receives
 * on the strand. Each case is run with a fresh runtime, strand and hand-off, and the collected
 * texts and channel IDs are compared with what was handed over. The mutex guards the collected
 * data, which the strand writes while the test's thread polls it.
 */
#include "NetworkBroadcast/EntryHandOff.h"

#include "SharingTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// Records handed over from another thread reach the strand once each and in their order,
// whether partials are still being gathered when a final comes or the strand is busy.
TEST(EntryHandOff, DeliversEveryRecordOnceInOrderAcrossPartialsAndFinals) {
  struct Case {
    const char* what;
    // One letter for each record, in the order handed over: "pppfpp" gives the texts p0, p1, p2,
    // f3, p4, p5. The index makes each text unique, so a lost, repeated or swapped record shows.
    std::string kinds;  // p: partial, f: final
    bool strandBusy;
  };
  const std::vector<Case> cases = {
      {"partials only", "pppppp", false},
      {"a final ends a gathering", "pppfpp", false},
      {"finals only", "fff", false},
      {"everything while the strand is busy", "ppppppppppfpppfffpp", true},
  };
  for (const auto& c : cases) {
    ActorRuntime runtime{2};
    const auto strand = runtime.makeStrand();
    std::mutex mutex;
    std::vector<std::string> delivered;
    std::vector<QUuid> channels;
    bool offStrand = false;
    auto handOff = EntryHandOff::create(strand, [&](QVTranscript::Entry record, const QUuid& channelID) {
      std::lock_guard lock(mutex);
      offStrand = offStrand || !strand.running_in_this_thread();
      delivered.push_back(record.text());
      channels.push_back(channelID);
    });
    std::promise<void> release;
    if (c.strandBusy) {
      // Holds the strand until release is set, which happens only after the whole sequence has
      // been handed over.
      boost::asio::post(strand, [gate = release.get_future().share()] { gate.wait(); });
    }
    const QUuid channel = QUuid::createUuid();
    std::vector<std::string> handed;
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      QVTranscript::Entry record;
      record.set_text(std::string(1, c.kinds[i]) + std::to_string(i));
      record.set_partial(c.kinds[i] == 'p');
      handed.push_back(record.text());
      handOff->hand(std::move(record), channel);
    }
    if (c.strandBusy) release.set_value();
    ASSERT_TRUE(test::waitUntil([&] {
      std::lock_guard lock(mutex);
      // At least, not exactly: a record delivered twice then fails the comparison below instead of
      // running out the wait.
      return delivered.size() >= handed.size();
    })) << c.what;
    test::onStrand(strand, [] {});  // nothing more is under way
    std::lock_guard lock(mutex);
    EXPECT_EQ(delivered, handed) << c.what;
    EXPECT_EQ(channels, std::vector<QUuid>(handed.size(), channel)) << c.what;
    EXPECT_FALSE(offStrand) << c.what;
  }
}

}  // namespace
}  // namespace quorvel
