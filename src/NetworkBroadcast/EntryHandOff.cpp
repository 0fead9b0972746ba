#include "NetworkBroadcast/EntryHandOff.h"

#include <boost/asio/post.hpp>

namespace quorvel {

std::shared_ptr<EntryHandOff> EntryHandOff::create(ActorRuntime::Strand strand, Deliver deliver) {
  return std::shared_ptr<EntryHandOff>(new EntryHandOff(std::move(strand), std::move(deliver)));
}

EntryHandOff::EntryHandOff(ActorRuntime::Strand strand, Deliver deliver)
    : strand_(strand), deliver_(std::move(deliver)), gathering_(strand) {}

void EntryHandOff::hand(QVTranscript::Entry record, const QUuid& channelID) {
  const bool partial = record.partial();
  bool postDrain = false;
  bool postGathering = false;
  {
    std::lock_guard lock(mutex_);
    inbox_.emplace_back(std::move(record), channelID);
    if (!partial && !drainPosted_) {
      drainPosted_ = true;
      postDrain = true;
    } else if (partial && !drainPosted_ && !gatheringPosted_) {
      gatheringPosted_ = true;
      postGathering = true;
    }
  }
  if (postDrain) boost::asio::post(strand_, [self = shared_from_this()] { self->drain(); });
  if (postGathering) boost::asio::post(strand_, [self = shared_from_this()] { self->gatherThenDrain(); });
}

void EntryHandOff::gatherThenDrain() {
  // A gathering a final cut short still runs: it ends soon enough for these records too.
  if (gatheringArmed_) return;
  gatheringArmed_ = true;
  gathering_.expires_after(kPartialGathering);
  gathering_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
    if (error) return;
    if (auto self = weak.lock()) {
      self->gatheringArmed_ = false;
      self->drain();
    }
  });
}

void EntryHandOff::drain() {
  std::vector<std::pair<QVTranscript::Entry, QUuid>> records;
  {
    std::lock_guard lock(mutex_);
    records.swap(inbox_);
    drainPosted_ = false;
    gatheringPosted_ = false;
  }
  // The gathering timer is left to run out: cancelling it would wake another thread now,
  // for every final.
  for (auto& [record, channelID] : records) deliver_(std::move(record), channelID);
}

}  // namespace quorvel
