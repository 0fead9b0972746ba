#pragma once

#include "CommonHelpers/ActorRuntime.h"
#include "DocumentSchema/DocumentTypes.h"
#include "NetworkBroadcast/BroadcastError.h"
#include "NetworkBroadcast/ResponseStream.h"
#include "NetworkUtility/BootClock.h"

#include <QDateTime>

#include <boost/asio/basic_waitable_timer.hpp>
#include <spdlog/logger.h>
#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The fan-out of one shared channel: admits subscribers up to a limit, greets each with the
// channel's metadata, numbers entries, lets final results through at once and sends partial
// results at most five times a second (keeping only the newest one held back), and drops a
// subscriber whose send fails or takes longer than the send time-out. Lives on its owner's
// strand: every member function must be called there.
class ChannelBroadcaster : public std::enable_shared_from_this<ChannelBroadcaster> {
 public:
  // One subscriber's entries that have not been answered yet (its completions arrive on
  // gRPC's threads); a watch on the strand reads it.
  struct SendLedger;

  struct Metadata {
    std::string id;
    std::string name;
    std::string languageCode;
    std::optional<std::string> password;  // never sent, never logged
    friend bool operator==(const Metadata&, const Metadata&) = default;
  };

  struct Consumer {
    std::string id;
    std::shared_ptr<ResponseStream> stream;
    std::optional<std::string> clientName;
    QDateTime connectedAt;
    std::shared_ptr<SendLedger> ledger;
  };

  struct Statistics {
    std::uint64_t sequenceNumber = 0;
    std::uint64_t totalBytesBroadcast = 0;
    std::uint64_t partialResultsBroadcast = 0;
    std::uint64_t finalResultsBroadcast = 0;
    std::uint64_t throttledBroadcastCount = 0;
  };

  static constexpr double kMaxPartialBroadcastsPerSecond = 5.0;
  static constexpr std::chrono::nanoseconds kPartialSpacing{200'000'000};
  static constexpr std::chrono::seconds kDefaultSendTimeout{3};

  using Clock = std::function<BootClock::time_point()>;
  // Runs the work it is given, which starts writes, so that their completions are taken in one go.
  using WriteBatch = std::function<void(const std::function<void()>& work)>;

  static std::shared_ptr<ChannelBroadcaster> create(ActorRuntime::Strand strand, Metadata metadata,
                                                    std::int64_t maxConsumers,
                                                    std::chrono::nanoseconds sendTimeout = kDefaultSendTimeout,
                                                    Clock clock = &BootClock::now);

  const Metadata& metadata() const { return metadata_; }
  std::size_t consumerCount() const { return consumers_.size(); }
  const std::vector<Consumer>& consumers() const { return consumers_; }
  const Statistics& statistics() const { return statistics_; }

  // The sends this broadcaster starts by itself (held-back partial results, metadata, greetings,
  // dropping a late subscriber) run inside `batch`, as the owner's broadcasts do.
  void setWriteBatch(WriteBatch batch) { writeBatch_ = std::move(batch); }

  // Stores changed metadata and pushes it to every subscriber.
  void updateMetadata(Metadata metadata);
  // Admits one subscriber; returns its identifier (the client identifier, or a new UUID).
  tl::expected<std::string, BroadcastError> addConsumer(std::shared_ptr<ResponseStream> stream,
                                                        std::optional<std::string> clientName,
                                                        std::optional<std::string> clientID);
  // Taken by value: a held-back partial result is kept without a copy.
  void broadcast(QVTranscript::Entry entry);
  // Tells every subscriber that the channel closed and forgets them.
  void shutdown();
  // Forgets the subscriber on `stream` (the call has ended).
  void removeConsumer(const ResponseStream* stream);

  static sharing::StreamResponse metadataMessage(const Metadata& metadata);

 private:
  ChannelBroadcaster(ActorRuntime::Strand strand, Metadata metadata, std::int64_t maxConsumers,
                     std::chrono::nanoseconds sendTimeout, Clock clock);

  void sendMetadataToAll();
  void sendEntry(const QVTranscript::Entry& entry);
  void sendPending();
  // Checks the subscribers' unanswered sends now and then while there are subscribers; a check
  // that runs late (process stopped, machine asleep) starts their waits again instead.
  void watchSends();
  void checkSends();
  // Drops the subscriber on `stream` (identified only: it may be gone already).
  void consumerFailed(const ResponseStream* stream, bool timedOut);
  void writing(const std::function<void()>& work);

  using Timer = boost::asio::basic_waitable_timer<BootClock>;

  ActorRuntime::Strand strand_;
  std::shared_ptr<spdlog::logger> log_;
  Metadata metadata_;
  std::vector<Consumer> consumers_;
  const std::int64_t maxConsumers_;
  const std::chrono::nanoseconds sendTimeout_;
  const Clock clock_;
  WriteBatch writeBatch_;
  Statistics statistics_;
  std::optional<BootClock::time_point> lastPartialBroadcastTime_;
  std::optional<QVTranscript::Entry> pendingPartialEntry_;
  Timer throttleTimer_;
  bool throttleArmed_ = false;
  bool throttleSpansFinal_ = false;  // armed before the last final result
  Timer sendWatch_;
  bool sendWatchArmed_ = false;
  BootClock::time_point sendWatchDue_{};  // on clock_
};

}  // namespace quorvel
