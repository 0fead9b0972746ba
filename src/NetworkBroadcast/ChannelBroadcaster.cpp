/*
 * Fans one channel's transcript entries out to its subscribers on the owner's strand; send
 * completions arrive on other threads and touch nothing but a mutex-guarded ledger. Finals go
 * straight to sendEntry(), while partials are paced by a timer that ends in sendPending() and then
 * take the same path, which numbers, serialises and queues the entry on each stream. addConsumer()
 * starts a watch that rearms itself while subscribers remain and drops those whose ledger shows a
 * failed or late send. The object must be owned by a shared_ptr, because posted work and timer
 * handlers reach it through weak references.
 */
#include "NetworkBroadcast/ChannelBroadcaster.h"

#include "CommonHelpers/ClockJumpDetector.h"
#include "CommonHelpers/UuidRawValue.h"
#include "Logging/Logging.h"

#include <QUuid>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <mutex>
#include <utility>

namespace quorvel {

namespace {

constexpr std::uint64_t kTrafficLogStep = 10 * 1024 * 1024;

std::string nameOrUnknown(const std::optional<std::string>& name) {
  return name ? *name : std::string("Unknown");
}

// Seconds with the nanoseconds as a fraction, so 12 s and 500,000,000 ns give 12.5; an entry
// without a date gives 0.0.
double timestampOf(const QVTranscript::Entry& entry) {
  if (!entry.has_date()) return 0.0;
  return static_cast<double>(entry.date().seconds()) + static_cast<double>(entry.date().nanos()) / 1e9;
}

}  // namespace

// Held by shared_ptr in both the subscriber and its pending completions, so an answer that arrives
// after the subscriber was erased still has a valid ledger to write to.
struct ChannelBroadcaster::SendLedger {
  std::mutex mutex;
  std::deque<BootClock::time_point> unanswered;  // when each was queued, oldest first
  bool failed = false;

  void queued(BootClock::time_point at) {
    std::lock_guard lock(mutex);
    unanswered.push_back(at);
  }
  // A stream answers in the order it was given its messages.
  void answered(bool written) {
    std::lock_guard lock(mutex);
    // A failed send is an answer too and takes its time off the queue. The failed flag is never
    // cleared again, so the next regular check finds it however many later sends succeed.
    if (!unanswered.empty()) unanswered.pop_front();
    if (!written) failed = true;
  }
};

std::shared_ptr<ChannelBroadcaster> ChannelBroadcaster::create(ActorRuntime::Strand strand, Metadata metadata,
                                                               std::int64_t maxConsumers,
                                                               std::chrono::nanoseconds sendTimeout, Clock clock) {
  // The constructor is private, which rules out std::make_shared here.
  return std::shared_ptr<ChannelBroadcaster>(
      new ChannelBroadcaster(std::move(strand), std::move(metadata), maxConsumers, sendTimeout, std::move(clock)));
}

ChannelBroadcaster::ChannelBroadcaster(ActorRuntime::Strand strand, Metadata metadata, std::int64_t maxConsumers,
                                       std::chrono::nanoseconds sendTimeout, Clock clock)
    : strand_(strand),
      log_(Logging::logger("Channel Broadcaster")),
      metadata_(std::move(metadata)),
      maxConsumers_(maxConsumers),
      sendTimeout_(sendTimeout),
      clock_(std::move(clock)),
      throttleTimer_(strand),
      sendWatch_(strand) {}

sharing::StreamResponse ChannelBroadcaster::metadataMessage(const Metadata& metadata) {
  sharing::StreamResponse message;
  auto* body = message.mutable_metadata();
  body->set_channel_id(metadata.id);
  body->set_channel_name(metadata.name);
  body->set_language_code(metadata.languageCode);
  body->set_is_active(true);
  return message;
}

void ChannelBroadcaster::updateMetadata(Metadata metadata) {
  if (metadata == metadata_) return;
  // With changes to B and then C in one turn, the task for B finds C stored and does nothing, and
  // the task for C sends.
  metadata_ = std::move(metadata);
  // Posted, so a burst of changes made in one strand turn pushes the last one only once.
  boost::asio::post(strand_, [weak = weak_from_this(), expected = metadata_] {
    auto self = weak.lock();
    if (self && self->metadata_ == expected) self->writing([&] { self->sendMetadataToAll(); });
  });
}

void ChannelBroadcaster::sendMetadataToAll() {
  // Serialised once for all subscribers. No completion is passed, so these messages never enter a
  // ledger and the time-out does not cover them.
  const auto message = ResponseStream::serialize(metadataMessage(metadata_));
  for (const auto& consumer : consumers_) consumer.stream->send(message);
}

tl::expected<std::string, BroadcastError> ChannelBroadcaster::addConsumer(std::shared_ptr<ResponseStream> stream,
                                                                          std::optional<std::string> clientName,
                                                                          std::optional<std::string> clientID) {
  // Compared as signed numbers, so a limit of zero or below admits nobody instead of turning into
  // a huge unsigned one.
  if (static_cast<std::int64_t>(consumers_.size()) >= maxConsumers_) {
    log_->error("    Consumer limit reached ({}) for channel {}.     Rejecting new connection.", maxConsumers_,
                metadata_.name);
    return tl::make_unexpected(BroadcastError::tooManyConsumers);
  }
  // A client's own identifier is taken without checking for duplicates, so it does not identify a
  // subscriber uniquely; removal and dropping search by stream pointer.
  std::string id = clientID ? *clientID : UuidRawValue::toText(QUuid::createUuid()).toStdString();
  consumers_.push_back(Consumer{id, stream, clientName, QDateTime::currentDateTimeUtc(), std::make_shared<SendLedger>()});
  watchSends();
  log_->info("Consumer connected ({}/{}): {} @ channel: {}", consumers_.size(), maxConsumers_,
             nameOrUnknown(clientName), metadata_.name);
  // The greeting holds the metadata as it is now but goes out in a later strand turn, after the
  // caller has its identifier. The task owns the stream, so the greeting is sent even if the
  // broadcaster has gone by then.
  boost::asio::post(strand_, [weak = weak_from_this(), stream, message = metadataMessage(metadata_)]() mutable {
    auto self = weak.lock();
    if (!self) {
      stream->send(std::move(message));
      return;
    }
    self->writing([&] { stream->send(std::move(message)); });
  });
  return id;
}

void ChannelBroadcaster::broadcast(QVTranscript::Entry entry) {
  if (!entry.partial()) {
    ++statistics_.finalResultsBroadcast;
    sendEntry(entry);
    // An armed throttle timer is left to run out (cancelling it would wake another thread, for
    // every final); partials after this final keep their own spacing when it does.
    if (throttleArmed_) throttleSpansFinal_ = true;
    // The final supersedes the held-back partial, which is discarded unsent. Forgetting the last
    // send time lets the first partial of the next utterance go at once.
    pendingPartialEntry_.reset();
    lastPartialBroadcastTime_.reset();
    return;
  }

  ++statistics_.partialResultsBroadcast;
  const auto now = clock_();
  auto elapsed = std::chrono::nanoseconds::zero();
  // Clamped at zero, so a clock that steps back cannot make the wait longer than one full spacing.
  if (lastPartialBroadcastTime_) elapsed = std::max(now - *lastPartialBroadcastTime_, std::chrono::nanoseconds::zero());
  if (!lastPartialBroadcastTime_ || elapsed >= kPartialSpacing) {
    sendEntry(entry);
    lastPartialBroadcastTime_ = now;
    pendingPartialEntry_.reset();
    return;
  }

  ++statistics_.throttledBroadcastCount;
  // Overwrites an older held-back partial, which then never reaches sendEntry() and uses no
  // sequence number. With a send at 0 ms and partials at 50 and 120 ms, the timer armed at 50 for
  // 150 ms sends the one from 120 at 200 ms.
  pendingPartialEntry_ = std::move(entry);
  if (statistics_.throttledBroadcastCount % 100 == 0) {
    log_->debug("Throttled {} partial broadcasts for channel {}", statistics_.throttledBroadcastCount,
                metadata_.name);
  }
  // Armed once per spacing: the newest held-back partial goes when it ends.
  if (throttleArmed_) return;
  throttleArmed_ = true;
  throttleTimer_.expires_after(kPartialSpacing - elapsed);
  throttleTimer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
    if (error) return;
    if (auto self = weak.lock()) self->writing([&] { self->sendPending(); });
  });
}

void ChannelBroadcaster::sendPending() {
  // Cancelling a timer cannot recall a handler that is already queued, so one may still arrive
  // after shutdown(); the cleared flag stops it here.
  if (!throttleArmed_) return;
  throttleArmed_ = false;
  if (!pendingPartialEntry_) {
    throttleSpansFinal_ = false;
    return;
  }
  // Armed before a final: the partial sent since then still keeps its spacing.
  const bool armedBeforeFinal = std::exchange(throttleSpansFinal_, false);
  if (armedBeforeFinal && lastPartialBroadcastTime_) {
    // Example: a timer armed to end at 200 ms, a final at 100, a partial sent at 150 and another
    // held back at 180. At 200 only 50 ms have passed since the last partial, so the timer is
    // armed for 150 ms more and the held one goes at 350.
    const auto elapsed = std::max(clock_() - *lastPartialBroadcastTime_, std::chrono::nanoseconds::zero());
    if (elapsed < kPartialSpacing) {
      throttleArmed_ = true;
      throttleTimer_.expires_after(kPartialSpacing - elapsed);
      throttleTimer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
        if (error) return;
        if (auto self = weak.lock()) self->writing([&] { self->sendPending(); });
      });
      return;
    }
  }
  const auto entry = std::move(*pendingPartialEntry_);
  // Moving the entry out leaves the optional engaged, so without this reset the next expiry would
  // send an emptied entry.
  pendingPartialEntry_.reset();
  sendEntry(entry);
  lastPartialBroadcastTime_ = clock_();
}

void ChannelBroadcaster::sendEntry(const QVTranscript::Entry& entry) {
  // Counted even when nobody listens, so a subscriber who joins later starts at the channel's
  // current number, not at 1.
  const std::uint64_t number = ++statistics_.sequenceNumber;
  if (consumers_.empty()) return;  // nobody to serialise for
  std::string bytes;
  if (!entry.SerializeToString(&bytes)) return;

  const std::uint64_t roundBytes = bytes.size() * consumers_.size();
  statistics_.totalBytesBroadcast += roundBytes;
  // True when this round carried the total past a multiple of the step. Going from 10,485,000 to
  // 10,486,000 leaves a remainder of 240, below the round's 1,000 bytes, so it logs; the next such
  // round leaves 1,240 and does not.
  if (roundBytes > 0 && statistics_.totalBytesBroadcast % kTrafficLogStep < roundBytes) {
    log_->info("Network traffic stats for {}: {:.2f}MB, {} partial, {} final, {} throttled", metadata_.name,
               static_cast<double>(statistics_.totalBytesBroadcast) / 1048576.0, statistics_.partialResultsBroadcast,
               statistics_.finalResultsBroadcast, statistics_.throttledBroadcastCount);
  }

  sharing::StreamResponse response;
  auto* data = response.mutable_entry();
  data->set_entry_data(std::move(bytes));
  data->set_sequence_number(number);
  data->set_timestamp(timestampOf(entry));
  // Serialised once; every subscriber's copy shares the bytes.
  const auto message = ResponseStream::serialize(response);

  // Each subscriber has its own queue, so one slow subscriber does not hold back the others;
  // all of them get the same time-out measured from now. A completion only notes the answer:
  // the watch on the strand drops whoever failed or is late, so no send costs a hop back.
  const auto now = clock_();
  for (const auto& consumer : consumers_) {
    // Must come before send(): the completion may run at once on another thread, and an answer
    // that found the queue empty would leave this time behind to be taken for a late send.
    consumer.ledger->queued(now);
    consumer.stream->send(message, [ledger = consumer.ledger](bool written) { ledger->answered(written); });
  }
}

void ChannelBroadcaster::watchSends() {
  // Keeps a single watch running. It stops by itself once the list is empty, and the next
  // addConsumer() starts it again.
  if (sendWatchArmed_ || consumers_.empty()) return;
  sendWatchArmed_ = true;
  // A late subscriber is noticed within a quarter of the time-out after it is due.
  const auto interval = std::max(sendTimeout_ / 4, std::chrono::nanoseconds(std::chrono::milliseconds(10)));
  sendWatchDue_ = clock_() + interval;
  sendWatch_.expires_after(interval);
  sendWatch_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
    if (error) return;
    auto self = weak.lock();
    if (!self) return;
    // Cleared first, or the watchSends() below would return without rearming. That call follows
    // the check so that it sees the list after any drops.
    self->sendWatchArmed_ = false;
    self->writing([&] { self->checkSends(); });
    self->watchSends();
  });
}

void ChannelBroadcaster::checkSends() {
  const auto now = clock_();
  if (ClockJumpDetector::ranLate(now - sendWatchDue_)) {
    // This process was stopped or the machine slept: the wait says nothing of the subscribers.
    log_->info("The send watch ran {} ms late: the unanswered sends' waits start again",
               std::chrono::duration_cast<std::chrono::milliseconds>(now - sendWatchDue_).count());
    for (const auto& consumer : consumers_) {
      std::lock_guard lock(consumer.ledger->mutex);
      // The times are replaced, not removed, because each outstanding send still takes one off
      // when it is answered.
      std::fill(consumer.ledger->unanswered.begin(), consumer.ledger->unanswered.end(), now);
    }
    return;
  }
  // Gathered first and dropped afterwards: erasing inside the loop would invalidate the iteration
  // and could destroy a ledger whose mutex is still locked.
  std::vector<std::pair<const ResponseStream*, bool>> dropped;  // stream, timed out
  for (const auto& consumer : consumers_) {
    std::lock_guard lock(consumer.ledger->mutex);
    // A failure takes precedence over lateness in the log. For lateness the front is enough, being
    // the oldest, and a wait of exactly the time-out already counts.
    if (consumer.ledger->failed) {
      dropped.emplace_back(consumer.stream.get(), false);
    } else if (!consumer.ledger->unanswered.empty() && now - consumer.ledger->unanswered.front() >= sendTimeout_) {
      dropped.emplace_back(consumer.stream.get(), true);
    }
  }
  for (const auto& [stream, timedOut] : dropped) consumerFailed(stream, timedOut);
}

void ChannelBroadcaster::consumerFailed(const ResponseStream* failed, bool timedOut) {
  const auto it = std::find_if(consumers_.begin(), consumers_.end(),
                               [&](const Consumer& consumer) { return consumer.stream.get() == failed; });
  if (it == consumers_.end()) return;
  // Copied before the erase, which invalidates the iterator and may release the list's hold on the
  // stream that is closed below.
  const auto stream = it->stream;
  const auto name = nameOrUnknown(it->clientName);
  log_->error("Consumer send failed ({}): {}", timedOut ? "timeout" : "error", name);
  consumers_.erase(it);
  log_->info("Consumer disconnected: {} @ (channel: {}", name, metadata_.name);
  // A subscriber that no longer receives entries is told so, and reconnects.
  stream->close(grpc::Status(grpc::StatusCode::UNAVAILABLE, "Subscriber fell behind"));
}

void ChannelBroadcaster::writing(const std::function<void()>& work) {
  // The batch must run the work before it returns, since callers pass lambdas that capture their
  // locals by reference.
  if (writeBatch_) {
    writeBatch_(work);
  } else {
    work();
  }
}

void ChannelBroadcaster::shutdown() {
  throttleTimer_.cancel();
  sendWatch_.cancel();
  // Handlers of cancelled timers return on the error without touching these flags, so they are
  // reset here; left set, they would keep the timers from being armed again.
  sendWatchArmed_ = false;
  throttleArmed_ = false;
  throttleSpansFinal_ = false;
  pendingPartialEntry_.reset();
  sharing::StreamResponse closingMessage;
  closingMessage.mutable_error()->set_code(sharing::StreamError::CONNECTION_LOST);
  closingMessage.mutable_error()->set_message("Channel closed");
  const auto closing = ResponseStream::serialize(closingMessage);
  for (const auto& consumer : consumers_) {
    // The closing message is queued before the close, so the subscriber is given the reason ahead
    // of the end of the stream.
    consumer.stream->send(closing);
    consumer.stream->close(grpc::Status::OK);
  }
  consumers_.clear();
}

void ChannelBroadcaster::removeConsumer(const ResponseStream* stream) {
  const auto it = std::find_if(consumers_.begin(), consumers_.end(),
                               [&](const Consumer& consumer) { return consumer.stream.get() == stream; });
  if (it == consumers_.end()) return;
  const auto name = it->clientName ? *it->clientName : it->id;
  // Unlike consumerFailed(), this leaves the stream unclosed.
  consumers_.erase(it);
  log_->info("Consumer removed: {} @ (channel: {}", name, metadata_.name);
}

}  // namespace quorvel
