#include "NetworkBroadcast/EntryHandOff.h"

#include <boost/asio/post.hpp>

#include <algorithm>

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
  // A partial record followed here by another record of its channel is stale already: the
  // broadcaster would only replace or drop it.
  std::vector<bool> stale(records.size(), false);
  std::vector<QUuid> later;  // channels with a record after the one looked at
  for (std::size_t i = records.size(); i-- > 0;) {
    const auto& [record, channelID] = records[i];
    const bool followed = std::find(later.begin(), later.end(), channelID) != later.end();
    stale[i] = followed && record.partial();
    if (!followed) later.push_back(channelID);
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!stale[i]) deliver_(std::move(records[i].first), records[i].second);
  }
}

}  // namespace quorvel
