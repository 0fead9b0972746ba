#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "DocumentSchema/DocumentTypes.h"
#include "NetworkUtility/BootClock.h"

#include <QUuid>

#include <boost/asio/basic_waitable_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvel {

// Hands transcript records from any thread to a strand, in the order they came. A final
// record goes at once (with any partial ones before it); partial records are gathered for a
// moment first, since the broadcaster lets at most five of them a second through anyway:
// a recogniser's stream of partial results then wakes the strand once per gathering instead
// of once per record.
class EntryHandOff : public std::enable_shared_from_this<EntryHandOff> {
 public:
  // Runs on the strand, once per record, in order.
  using Deliver = std::function<void(QVTranscript::Entry record, const QUuid& channelID)>;

  static constexpr std::chrono::milliseconds kPartialGathering{20};

  static std::shared_ptr<EntryHandOff> create(ActorRuntime::Strand strand, Deliver deliver);

  // Any thread.
  void hand(QVTranscript::Entry record, const QUuid& channelID);

 private:
  EntryHandOff(ActorRuntime::Strand strand, Deliver deliver);
  void gatherThenDrain();  // strand
  void drain();            // strand

  ActorRuntime::Strand strand_;
  const Deliver deliver_;
  boost::asio::basic_waitable_timer<BootClock> gathering_;  // strand
  bool gatheringArmed_ = false;                             // strand

  std::mutex mutex_;  // the inbox and what is under way for it
  std::vector<std::pair<QVTranscript::Entry, QUuid>> inbox_;
  bool drainPosted_ = false;
  bool gatheringPosted_ = false;
};

}  // namespace quorvel
