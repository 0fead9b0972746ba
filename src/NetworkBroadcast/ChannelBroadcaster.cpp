#include "NetworkBroadcast/ChannelBroadcaster.h"

#include "CommonHelpers/UuidRawValue.h"
#include "Diagnostics/Logging.h"
#include "CommonHelpers/LogText.h"

#include <QUuid>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <mutex>

namespace quorvel {

namespace {

constexpr std::uint64_t kTrafficLogStep = 10 * 1024 * 1024;

std::string nameOrUnknown(const std::optional<std::string>& name) {
  return name ? remoteLogText(*name) : std::string("Unknown");
}

double timestampOf(const QVTranscript::Entry& entry) {
  if (!entry.has_date()) return 0.0;
  return static_cast<double>(entry.date().seconds()) + static_cast<double>(entry.date().nanos()) / 1e9;
}

// One entry's sends: the subscribers that have not answered yet, and the time-out for them.
// Completions arrive on gRPC's threads and only touch `waiting` under the lock, so a round of
// many subscribers costs one hop to the strand (when the last one answers), not one each.
struct SendRound {
  std::mutex mutex;
  std::vector<std::shared_ptr<ResponseStream>> waiting;
  std::unique_ptr<boost::asio::basic_waitable_timer<BootClock>> timer;

  // The stream, when it was still waiting (else it timed out); `last` tells whether it was
  // the last one.
  std::shared_ptr<ResponseStream> answered(const ResponseStream* stream, bool& last) {
    std::lock_guard lock(mutex);
    const auto it = std::find_if(waiting.begin(), waiting.end(), [&](const auto& w) { return w.get() == stream; });
    if (it == waiting.end()) return nullptr;
    auto found = std::move(*it);
    waiting.erase(it);
    last = waiting.empty();
    return found;
  }
};

}  // namespace

std::shared_ptr<ChannelBroadcaster> ChannelBroadcaster::create(ActorRuntime::Strand strand, Metadata metadata,
                                                               std::int64_t maxConsumers,
                                                               std::chrono::nanoseconds sendTimeout, Clock clock) {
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
      throttleTimer_(strand) {}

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
  metadata_ = std::move(metadata);
  // Posted, so a burst of changes made in one strand turn pushes the last one only once.
  boost::asio::post(strand_, [weak = weak_from_this(), expected = metadata_] {
    auto self = weak.lock();
    if (self && self->metadata_ == expected) self->sendMetadataToAll();
  });
}

void ChannelBroadcaster::sendMetadataToAll() {
  const auto message = metadataMessage(metadata_);
  for (const auto& consumer : consumers_) consumer.stream->send(message);
}

tl::expected<std::string, BroadcastError> ChannelBroadcaster::addConsumer(std::shared_ptr<ResponseStream> stream,
                                                                          std::optional<std::string> clientName,
                                                                          std::optional<std::string> clientID) {
  if (static_cast<std::int64_t>(consumers_.size()) >= maxConsumers_) {
    log_->error("    Consumer limit reached ({}) for channel {}.     Rejecting new connection.", maxConsumers_,
                metadata_.name);
    return tl::make_unexpected(BroadcastError::tooManyConsumers);
  }
  std::string id = clientID ? *clientID : UuidRawValue::toText(QUuid::createUuid()).toStdString();
  consumers_.push_back(Consumer{id, stream, clientName, QDateTime::currentDateTimeUtc()});
  log_->info("Consumer connected ({}/{}): {} @ channel: {}", consumers_.size(), maxConsumers_,
             nameOrUnknown(clientName), metadata_.name);
  boost::asio::post(strand_, [stream, message = metadataMessage(metadata_)]() mutable {
    stream->send(std::move(message));
  });
  return id;
}

void ChannelBroadcaster::broadcast(const QVTranscript::Entry& entry) {
  if (!entry.partial()) {
    ++statistics_.finalResultsBroadcast;
    sendEntry(entry);
    throttleTimer_.cancel();
    throttleArmed_ = false;
    pendingPartialEntry_.reset();
    lastPartialBroadcastTime_.reset();
    return;
  }

  ++statistics_.partialResultsBroadcast;
  const auto now = clock_();
  auto elapsed = std::chrono::nanoseconds::zero();
  if (lastPartialBroadcastTime_) elapsed = std::max(now - *lastPartialBroadcastTime_, std::chrono::nanoseconds::zero());
  if (!lastPartialBroadcastTime_ || elapsed >= kPartialSpacing) {
    sendEntry(entry);
    lastPartialBroadcastTime_ = now;
    pendingPartialEntry_.reset();
    return;
  }

  ++statistics_.throttledBroadcastCount;
  pendingPartialEntry_ = entry;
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
    if (auto self = weak.lock()) self->sendPending();
  });
}

void ChannelBroadcaster::sendPending() {
  if (!throttleArmed_) return;
  throttleArmed_ = false;
  if (!pendingPartialEntry_) return;
  const auto entry = std::move(*pendingPartialEntry_);
  pendingPartialEntry_.reset();
  sendEntry(entry);
  lastPartialBroadcastTime_ = clock_();
}

void ChannelBroadcaster::sendEntry(const QVTranscript::Entry& entry) {
  const std::uint64_t number = ++statistics_.sequenceNumber;
  if (consumers_.empty()) return;  // nobody to serialise for
  std::string bytes;
  if (!entry.SerializeToString(&bytes)) return;

  const std::uint64_t roundBytes = bytes.size() * consumers_.size();
  statistics_.totalBytesBroadcast += roundBytes;
  if (roundBytes > 0 && statistics_.totalBytesBroadcast % kTrafficLogStep < roundBytes) {
    log_->info("Network traffic stats for {}: {:.2f}MB, {} partial, {} final, {} throttled", metadata_.name,
               static_cast<double>(statistics_.totalBytesBroadcast) / 1048576.0, statistics_.partialResultsBroadcast,
               statistics_.finalResultsBroadcast, statistics_.throttledBroadcastCount);
  }

  sharing::StreamResponse message;
  auto* data = message.mutable_entry();
  data->set_entry_data(std::move(bytes));
  data->set_sequence_number(number);
  data->set_timestamp(timestampOf(entry));

  auto round = std::make_shared<SendRound>();
  round->waiting.reserve(consumers_.size());
  for (const auto& consumer : consumers_) round->waiting.push_back(consumer.stream);
  round->timer = std::make_unique<boost::asio::basic_waitable_timer<BootClock>>(strand_);
  const std::weak_ptr<ChannelBroadcaster> weak = weak_from_this();
  // Armed before the sends: a completion may come before this function returns.
  round->timer->expires_after(sendTimeout_);
  round->timer->async_wait([weak, round](const boost::system::error_code& error) {
    if (error) return;
    std::vector<std::shared_ptr<ResponseStream>> late;
    {
      std::lock_guard lock(round->mutex);
      late = std::move(round->waiting);
      round->waiting.clear();
    }
    auto self = weak.lock();
    if (!self) return;
    for (const auto& stream : late) self->consumerFailed(stream.get(), true);
  });

  // Each subscriber has its own queue, so one slow subscriber does not hold back the others;
  // all of them get the same time-out measured from now.
  for (const auto& consumer : consumers_) {
    consumer.stream->send(message, [weak, round, stream = consumer.stream.get(), strand = strand_](bool written) {
      // `stream` only identifies: the round holds it while it waits.
      bool last = false;
      auto answered = round->answered(stream, last);
      if (!answered || (!last && written)) return;
      boost::asio::post(strand, [weak, round, answered = std::move(answered), written, last] {
        if (last) round->timer->cancel();
        if (written) return;
        if (auto self = weak.lock()) self->consumerFailed(answered.get(), false);
      });
    });
  }
}

void ChannelBroadcaster::consumerFailed(const ResponseStream* failed, bool timedOut) {
  const auto it = std::find_if(consumers_.begin(), consumers_.end(),
                               [&](const Consumer& consumer) { return consumer.stream.get() == failed; });
  if (it == consumers_.end()) return;
  const auto stream = it->stream;
  const auto name = nameOrUnknown(it->clientName);
  log_->error("Consumer send failed ({}): {}", timedOut ? "timeout" : "error", name);
  consumers_.erase(it);
  log_->info("Consumer disconnected: {} @ (channel: {}", name, metadata_.name);
  // A subscriber that no longer receives entries is told so, and reconnects.
  stream->close(grpc::Status(grpc::StatusCode::UNAVAILABLE, "Subscriber fell behind"));
}

void ChannelBroadcaster::shutdown() {
  throttleTimer_.cancel();
  throttleArmed_ = false;
  pendingPartialEntry_.reset();
  sharing::StreamResponse closing;
  closing.mutable_error()->set_code(sharing::StreamError::CONNECTION_LOST);
  closing.mutable_error()->set_message("Channel closed");
  for (const auto& consumer : consumers_) {
    consumer.stream->send(closing);
    consumer.stream->close(grpc::Status::OK);
  }
  consumers_.clear();
}

void ChannelBroadcaster::removeConsumer(const ResponseStream* stream) {
  const auto it = std::find_if(consumers_.begin(), consumers_.end(),
                               [&](const Consumer& consumer) { return consumer.stream.get() == stream; });
  if (it == consumers_.end()) return;
  const auto name = it->clientName ? remoteLogText(*it->clientName) : remoteLogText(it->id);
  consumers_.erase(it);
  log_->info("Consumer removed: {} @ (channel: {}", name, metadata_.name);
}

}  // namespace quorvel
