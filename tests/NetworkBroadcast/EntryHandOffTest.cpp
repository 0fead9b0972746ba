#include "NetworkBroadcast/EntryHandOff.h"

#include "SharingTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// Records handed over from another thread reach the strand in their order, on the strand:
// every final, and every partial that no later record of its channel replaced while it was
// being gathered; the last record of each channel always. Kinds: p partial, f final; an
// upper-case letter is on a second channel.
TEST(EntryHandOff, HandsOnFinalsAndTheNewestPartialOfEachChannelInOrder) {
  struct Case {
    const char* what;
    std::string kinds;
    bool strandBusy;          // everything is handed over before the strand can take any
    std::string expectBusy;   // what reaches the strand then (indexes into kinds), if busy
  };
  const std::vector<Case> cases = {
      {"partials only", "pppppp", false, ""},
      {"a final ends a gathering", "pppfpp", false, ""},
      {"finals only", "fff", false, ""},
      {"two channels", "pPpPfPpF", false, ""},
      {"everything while the strand is busy", "ppppppppppfpppfffpp", true, "10 14 15 16 18"},
      {"two channels while the strand is busy", "pPpPPfpP", true, "5 6 7"},
  };
  for (const auto& c : cases) {
    ActorRuntime runtime{2};
    const auto strand = runtime.makeStrand();
    std::mutex mutex;
    std::vector<std::string> delivered;
    bool offStrand = false;
    auto handOff = EntryHandOff::create(strand, [&](QVTranscript::Entry record, const QUuid&) {
      std::lock_guard lock(mutex);
      offStrand = offStrand || !strand.running_in_this_thread();
      delivered.push_back(record.text());
    });
    std::promise<void> release;
    if (c.strandBusy) {
      boost::asio::post(strand, [gate = release.get_future().share()] { gate.wait(); });
    }
    const QUuid channels[] = {QUuid::createUuid(), QUuid::createUuid()};
    std::vector<std::string> handed;
    std::vector<bool> mustArrive;  // finals, and the last record of each channel
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      const char kind = c.kinds[i];
      const bool second = std::isupper(static_cast<unsigned char>(kind)) != 0;
      QVTranscript::Entry record;
      record.set_text(std::to_string(i));
      record.set_partial(std::tolower(static_cast<unsigned char>(kind)) == 'p');
      const bool lastOfChannel = c.kinds.find_first_of(second ? "PF" : "pf", i + 1) == std::string::npos;
      mustArrive.push_back(!record.partial() || lastOfChannel);
      handed.push_back(record.text());
      handOff->hand(std::move(record), channels[second ? 1 : 0]);
    }
    if (c.strandBusy) release.set_value();
    const auto lastText = [&](char a, char b) {
      const auto at = c.kinds.find_last_of(std::string{a, b});
      return std::to_string(at);
    };
    ASSERT_TRUE(test::waitUntil([&] {
      std::lock_guard lock(mutex);
      const auto has = [&](const std::string& text) {
        return std::find(delivered.begin(), delivered.end(), text) != delivered.end();
      };
      return has(lastText('p', 'f')) && (c.kinds.find_first_of("PF") == std::string::npos || has(lastText('P', 'F')));
    })) << c.what;
    test::onStrand(strand, [] {});  // nothing more is under way
    std::lock_guard lock(mutex);
    // In their order, each at most once, and none missing that must arrive.
    std::size_t next = 0;
    for (const auto& text : delivered) {
      while (next < handed.size() && handed[next] != text) {
        EXPECT_FALSE(mustArrive[next]) << c.what << ": " << handed[next] << " is missing";
        ++next;
      }
      ASSERT_LT(next, handed.size()) << c.what << ": " << text << " out of order or twice";
      ++next;
    }
    for (; next < handed.size(); ++next) EXPECT_FALSE(mustArrive[next]) << c.what << ": " << handed[next] << " is missing";
    if (c.strandBusy) {
      std::string joined;
      for (const auto& text : delivered) joined += (joined.empty() ? "" : " ") + text;
      EXPECT_EQ(joined, c.expectBusy) << c.what;
    }
    EXPECT_FALSE(offStrand) << c.what;
  }
}

}  // namespace
}  // namespace quorvel
